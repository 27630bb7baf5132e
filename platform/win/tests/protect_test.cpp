/*
 * Checks that ProtectSecret and UnprotectSecret round-trip through a key file kept under
 * XDG_CONFIG_HOME, and refuse clear, malformed, altered or foreign texts. It also checks that
 * InstallSettings still reads a clear-text secret and no longer stores it in clear once it is set
 * anew.
 */
#include "platform/win/protect.h"
#include "platform/win/install_settings.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using namespace win;

TEST(Protect, RoundTripKeyFileAndForeignTexts)
{
    TempDir home;
    // Held in an optional so the variable can be dropped and pointed at another folder later in
    // the test.
    std::optional<ScopedEnv> config(std::in_place, "XDG_CONFIG_HOME", home.path());
    EXPECT_FALSE(UnprotectSecret("sbox:AAAA").has_value());  // no key yet

    std::string stored = ProtectSecret("jelszó");
    EXPECT_EQ(stored.find("jelszó"), std::string::npos);
    EXPECT_NE(stored, ProtectSecret("jelszó"));  // a fresh nonce every time
    EXPECT_EQ(UnprotectSecret(stored).value(), "jelszó");
    EXPECT_EQ(UnprotectSecret(ProtectSecret("")).value(), "");

    struct stat st {};
    ASSERT_EQ(::stat((home.path() + "/trazo/secret.key").c_str(), &st), 0);
    // The key file must be readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string tampered = stored;
    // Flips one character near the end, so the altered text must no longer open.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    for (const std::string& text : {std::string("clear"), std::string("sbox:"), std::string("sbox:!!"), tampered})
        EXPECT_FALSE(UnprotectSecret(text).has_value()) << text;

    TempDir other;  // another user's key cannot open it
    config.reset();
    config.emplace("XDG_CONFIG_HOME", other.path());
    // Makes the second key first, so the failure below comes from a wrong key rather than a
    // missing one.
    ProtectSecret("x");
    EXPECT_FALSE(UnprotectSecret(stored).has_value());
}

TEST(Protect, InstallSecretsAndClearTextFallback)
{
    TempDir home;
    const ScopedEnv config("XDG_CONFIG_HOME", home.path());
    std::string ini = home.write("Mendo.ini", "[install]\nftppwd=plain\nftphost=ftp.example\n");
    InstallSettings settings(ini);
    // A value written without protection is returned as it stands.
    EXPECT_EQ(settings.Secret("ftppwd"), "plain");
    EXPECT_EQ(settings.Value("ftphost"), "ftp.example");
    settings.SetSecret("ftppwd", "titok");
    EXPECT_EQ(TempDir::read(ini).find("titok"), std::string::npos);
    EXPECT_EQ(settings.Secret("ftppwd"), "titok");
    EXPECT_EQ(settings.Secret("missing"), "");
}
