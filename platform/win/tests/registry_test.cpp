#include "platform/win/registry.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace win;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1); }
    TempDir home;
};

TEST_F(RegistryTest, TypedValuesAndWrongTypes)
{
    Registry reg;
    EXPECT_FALSE(reg.OpenKey("\\software\\hirvo", false));
    ASSERT_TRUE(reg.OpenKey("\\software\\hirvo", true));
    reg.WriteInteger("UpdateMode", -7);
    reg.WriteFloat("http://example.com/feed?a=1&b=%20", 45678.25);
    reg.WriteString("Text", "line1\nline2=x");

    Registry again;
    ASSERT_TRUE(again.OpenKey("\\Software\\HIRVO", false));  // keys without regard to case
    EXPECT_EQ(again.ReadInteger("updatemode"), -7);
    EXPECT_DOUBLE_EQ(again.ReadFloat("http://example.com/feed?a=1&b=%20"), 45678.25);
    EXPECT_EQ(again.ReadString("Text"), "line1\nline2=x");
    EXPECT_THROW(again.ReadFloat("UpdateMode"), ERegistryException);  // wrong type
    EXPECT_THROW(again.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(again.ReadInteger("Missing"), ERegistryException);

    again.WriteFloat("UpdateMode", 1.5);  // a value changes its type when written anew
    EXPECT_DOUBLE_EQ(reg.ReadFloat("UPDATEMODE"), 1.5);
    EXPECT_TRUE(reg.DeleteValue("updatemode"));
    EXPECT_FALSE(reg.ValueExists("UpdateMode"));
}

TEST_F(RegistryTest, KeyPathsStayInsideTheStore)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\..\\..\\escape", true));
    reg.WriteInteger("x", 1);
    for (auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        EXPECT_EQ(entry.path().string().rfind(home.path() + "/trazo/registry", 0) == 0 ||
                      entry.path() == home.path() + "/trazo",
                  true)
            << entry.path();
}

TEST_F(RegistryTest, ApplicationSettings)
{
    EXPECT_EQ(GetSetting("Pelko", "Startup", "path", "none"), "none");
    SaveSetting("Pelko", "Startup", "path", "/tzx");
    SaveSetting("Pelko", "Startup", "confoption", "tzx");
    EXPECT_EQ(GetSetting("Pelko", "Startup", "PATH", "none"), "/tzx");
    EXPECT_EQ(GetSetting("Pelko", "Startup", "confoption", ""), "tzx");
}
