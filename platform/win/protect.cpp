/*
 * Encrypts and decrypts short secrets with a libsodium secret box under a random per-user key,
 * which is kept in a key file in the user settings folder. ProtectSecret makes the key on first
 * use and returns "sbox:" followed by the Base64 of the nonce, the MAC and the ciphertext.
 * UnprotectSecret reverses this and never creates a key. Both wipe their copy of the key once the
 * box is made or opened.
 */
#include "platform/win/protect.h"

#include "platform/win/paths.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace win {
namespace {

constexpr const char* kPrefix = "sbox:";

std::string KeyFile()
{
    return UserSettingsFolder() + "/secret.key";
}

// Succeeds only for a key file that is not a link, is owned by the real user, grants nothing to
// group or others, and gives a full key on one read; anything else reads as no key.
bool ReadKey(std::vector<unsigned char>& key)
{
    int fd = ::open(KeyFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    key.assign(crypto_secretbox_KEYBYTES, 0);
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0 &&
              ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    return ok;
}

// With create false, a missing or rejected key file gives an empty vector. A file that exists but
// fails ReadKey's checks also makes the exclusive create below fail, so creation then throws.
std::vector<unsigned char> UserKey(bool create)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    std::vector<unsigned char> key;
    if (ReadKey(key))
        return key;
    if (!create)
        return {};
    if (const std::error_code folder = MakeUserSettingsFolder())
        throw std::runtime_error("The key file cannot be made: " + KeyFile() + ": " + folder.message());
    key.assign(crypto_secretbox_KEYBYTES, 0);
    randombytes_buf(key.data(), key.size());
    // O_EXCL: when another process made the key first, use that one.
    int fd = ::open(KeyFile().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // A short write or a failed sync removes the file, so a partial key is never read later.
        bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) {
            ::unlink(KeyFile().c_str());
            throw std::runtime_error("The key file cannot be written: " + KeyFile());
        }
        return key;
    }
    if (errno == EEXIST && ReadKey(key))
        return key;
    throw std::runtime_error("The key file cannot be made: " + KeyFile());
}

std::string ToBase64(const std::vector<unsigned char>& bytes)
{
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a terminating NUL; cutting at the first NUL leaves only the Base64
    // text.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

}  // namespace

std::string ProtectSecret(const std::string& clearText)
{
    std::vector<unsigned char> key = UserKey(true);
    // Layout is nonce, then MAC and ciphertext: a 5-byte secret gives 24 + 16 + 5 = 45 bytes,
    // which is 60 Base64 characters.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clearText.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clearText.data()), clearText.size(), box.data(),
                          key.data());
    sodium_memzero(key.data(), key.size());
    return kPrefix + ToBase64(box);
}

std::optional<std::string> UnprotectSecret(const std::string& stored)
{
    if (stored.rfind(kPrefix, 0) != 0)
        return std::nullopt;
    // Without a key no secret of this user can be opened, so none is created here.
    std::vector<unsigned char> key = UserKey(false);
    if (key.empty())
        return std::nullopt;
    const std::string text = stored.substr(std::char_traits<char>::length(kPrefix));
    // Nothing after the prefix is no box at all (and libsodium wants a real buffer to decode into).
    if (text.empty())
        return std::nullopt;
    std::vector<unsigned char> box(text.size());
    size_t length = 0;
    if (sodium_base642bin(box.data(), box.size(), text.c_str(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    // The clear text's length is the decoded length less the nonce and the MAC, so 45 bytes give
    // 5.
    std::string clear(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                         box.data() + crypto_secretbox_NONCEBYTES, length - crypto_secretbox_NONCEBYTES,
                                         box.data(), key.data()) == 0;
    sodium_memzero(key.data(), key.size());
    // A failed open, from another key or from altered text, gives nothing rather than garbage.
    if (!ok)
        return std::nullopt;
    return clear;
}

}  // namespace win
