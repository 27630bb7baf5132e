// Saving marked rows into ZIP archives, checked with unzip and member by member.
#include "mendo_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <random>

namespace {

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

}  // namespace

class Save : public MendoFixture {
protected:
    void SetUp() override
    {
        MendoFixture::SetUp();
        Form().dbPath = dir + "/db";
        saveDir = dir + "/ment és";
        std::filesystem::create_directories(saveDir);
        Form().edSavePath->setText(QString::fromStdString(saveDir));
        Form().Today = [] { return QDate(2009, 3, 7); };
    }
    // The three files of module 4 ("merleg") in the folder of one database, with random bytes.
    void MakeDatabase(const std::string& folder, unsigned seed)
    {
        std::filesystem::create_directories(Form().dbPath + "/" + folder);
        std::mt19937 random(seed);
        for (const char* name : {"merleg.dbd", "merleg.d1", "merleg.k1"}) {
            std::string bytes(1000 + random() % 5000, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random() % 7);  // compressible, not trivial
            std::ofstream(Form().dbPath + "/" + folder + "/" + name, std::ios::binary) << bytes;
        }
    }
    void ExpectArchiveOf(const std::string& archive, const std::string& folder)
    {
        ASSERT_TRUE(std::filesystem::exists(archive)) << archive;
        EXPECT_NE(Shell("unzip -t " + Quote(archive)).find("No errors detected"), std::string::npos);
        EXPECT_EQ(Shell("unzip -Z1 " + Quote(archive)),
                  folder + "/merleg.dbd\n" + folder + "/merleg.d1\n" + folder + "/merleg.k1\n");
        for (const char* name : {"merleg.dbd", "merleg.d1", "merleg.k1"})
            EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " " + folder + "/" + name),
                      Read(Form().dbPath + "/" + folder + "/" + name))
                << name;
    }
    std::string saveDir;
};

TEST_F(Save, ThreeMarkedTheSecondFails)
{
    MakeDatabase("m1", 1);
    MakeDatabase("m3", 3);  // m2 has no files
    AddRow(1, 4, 1, 5, "m1\\merleg");
    AddRow(1, 4, 2, 5, "m2\\merleg");
    AddRow(1, 4, 3, 5, "m3\\merleg");
    Form().saveIds = {1401, 1402, 1403};
    Form().SaveSelected();

    const std::string first = saveDir + "/0000-001-04-001-090307.zip";
    ExpectArchiveOf(first, "m1");
    EXPECT_FALSE(std::filesystem::exists(saveDir + "/0000-001-04-003-090307.zip"));  // not tried
    auto lines = ReportLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Mentés OK.   - db1 modul (" + Form().dbPath + "/m1/)");
    // The first file that failed is named.
    EXPECT_EQ(lines[1], "Nem sikerült a mentés!   - db2 modul (" + Form().dbPath + "/m2/merleg.dbd)");
    for (auto& entry : std::filesystem::directory_iterator(saveDir))
        EXPECT_EQ(entry.path().string(), first);  // no temporary file left behind

    TClientDataSet& ds = *Form().dbData;
    ASSERT_TRUE(ds.FindKey({1, 4, 1}));
    EXPECT_TRUE(ds.FieldByName("saved")->AsBoolean());
    EXPECT_EQ(ds.FieldByName("file")->AsString(), first);
    EXPECT_EQ(ds.FieldByName("savesize")->AsLargeInt(), static_cast<std::int64_t>(std::filesystem::file_size(first)));
}

TEST_F(Save, SecondSaveOfTheDayReplacesOnlyWhenComplete)
{
    MakeDatabase("m1", 1);
    AddRow(1234, 4, 1, 5, "m1\\merleg");
    Form().cbNevMod->setCurrentIndex(1);
    Form().dbData->First();
    std::string path;
    std::int64_t size = 0;
    ASSERT_TRUE(Form().SaveDatabase(&path, &size));
    EXPECT_EQ(path, saveDir + "/0000-090307-1234-04-001.zip");
    EXPECT_EQ(size, static_cast<std::int64_t>(std::filesystem::file_size(path)));

    MakeDatabase("m1", 2);  // new content: the second save replaces the archive
    ASSERT_TRUE(Form().SaveDatabase());
    ExpectArchiveOf(path, "m1");

    const std::string good = Read(path);
    std::filesystem::remove(Form().dbPath + "/m1/merleg.k1");  // the next save fails
    EXPECT_FALSE(Form().SaveDatabase());
    EXPECT_EQ(Read(path), good);
}

TEST_F(Save, MissingFolderRowAndNothingMarked)
{
    MakeDatabase("m1", 1);
    AddRow(1, 4, 1, 5, "m1\\merleg");
    AddRow(1, 4, 2, 0, "m2\\merleg");
    Form().dbData->First();

    Form().edSavePath->setText(QString::fromStdString(dir + "/NINCS"));
    EXPECT_FALSE(Form().SaveDatabase());
    EXPECT_EQ(LastReport(), "Nem elérhető az útvonal a mentéshez! (" + dir + "/NINCS)");
    EXPECT_FALSE(std::filesystem::exists(dir + "/NINCS"));

    Form().edSavePath->setText(QString::fromStdString(saveDir));
    Form().dbData->Last();  // size 0
    EXPECT_FALSE(Form().SaveDatabase());
    EXPECT_EQ(LastReport(), "Nem elérhető az adatbázis a mentéshez! (m2\\merleg)");

    Form().SaveSelected();
    EXPECT_EQ(LastReport(), "Nincs kijelölve egyetlen adatbázis sem!");

    Form().edSavePath->clear();
    lvClear();
    Form().btnSaveClick();  // an empty save folder: nothing at all
    EXPECT_TRUE(ReportLines().empty());
}

TEST_F(Save, LongSaveFolderKeepsTheWholeArchivePath)
{
    saveDir = dir + "/" + std::string(60, 'm') + "/" + std::string(60, 'e') + "/mentések";
    std::filesystem::create_directories(saveDir);
    Form().edSavePath->setText(QString::fromStdString(saveDir));
    MakeDatabase("m1", 1);
    AddRow(1, 4, 1, 5, "m1\\merleg");
    Form().saveIds = {1401};
    Form().SaveSelected();
    const std::string archive = saveDir + "/0000-001-04-001-090307.zip";
    ExpectArchiveOf(archive, "m1");
    ASSERT_TRUE(Form().dbData->FindKey({1, 4, 1}));
    EXPECT_EQ(Form().dbData->FieldByName("file")->AsString(), archive);
}

TEST_F(Save, FileThatIsNotRegularFailsTheSaveWithoutFreezing)
{
    MakeDatabase("m1", 1);
    const std::string fifo = Form().dbPath + "/m1/merleg.k1";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    AddRow(1, 4, 1, 5, "m1\\merleg");
    Form().saveIds = {1401};
    ::alarm(20);  // a save that blocks on the FIFO ends the run here
    Form().SaveSelected();
    ::alarm(0);
    EXPECT_EQ(ReportLines(),
              std::vector<std::string>{"Nem sikerült a mentés!   - db1 modul (" + Form().dbPath + "/m1/merleg.k1)"});
    EXPECT_TRUE(std::filesystem::is_empty(saveDir));
}

// A link in a database folder that others may write into is followed only when the saving user or the
// folder's owner made it: one that another user may have planted fails the save, the file named, and
// nothing is archived.
TEST_F(Save, LinksThatAnotherUserMayHavePlantedAreNotFollowed)
{
    const bool asRoot = ::geteuid() == 0;
    // The saving user, or nobody as the other user when root saves.
    enum Owner { kSelf, kOther };
    const auto uid = [](Owner owner) { return owner == kSelf ? ::geteuid() : uid_t{65534}; };
    // Only its owner can read it: what a planted link would carry into an archive that others may read.
    const std::string secret = dir + "/titkos";
    std::ofstream(secret) << "root:titkos jelszo";
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string link;    // below the database directory, made in place of what was there
        std::string target;  // where it leads
        Owner folderOwner;   // of the folder that holds the link, which others may write into
        Owner linkOwner;
        std::string blamed;  // below the database directory; empty: followed and saved
    };
    const Case cases[] = {
        {"another user's link to a root-only file", "m1/merleg.d1", secret, kSelf, kOther, "m1/merleg.d1"},
        {"another user's link in place of the database folder", "m1", dir + "/valodi", kSelf, kOther, "m1/merleg.dbd"},
        {"the saving user's own link", "m1/merleg.d1", secret, kSelf, kSelf, ""},
        {"the folder owner's link", "m1/merleg.d1", "merleg.d1.uj", kOther, kOther, ""},
    };
    const std::string archive = saveDir + "/0000-001-04-001-090307.zip";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!asRoot && (c.folderOwner == kOther || c.linkOwner == kOther))
            continue;  // only root can give a folder or a link to another user
        std::filesystem::remove_all(Form().dbPath);
        std::filesystem::remove_all(dir + "/valodi");
        std::filesystem::remove(archive);
        lvClear();
        MakeDatabase("m1", 1);
        MakeDatabase("../valodi", 2);
        std::ofstream(Form().dbPath + "/m1/merleg.d1.uj") << "uj valtozat";
        const std::string link = Form().dbPath + "/" + c.link;
        const std::string holder = std::filesystem::path(link).parent_path().string();
        std::filesystem::remove_all(link);
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), uid(c.linkOwner), uid(c.linkOwner)), 0);
        ASSERT_EQ(::chown(holder.c_str(), uid(c.folderOwner), uid(c.folderOwner)), 0);
        ASSERT_EQ(::chmod(holder.c_str(), 0777), 0);
        AddRow(1, 4, 1, 5, "m1\\merleg");
        Form().dbData->First();

        const bool saved = Form().SaveDatabase();

        const std::string row = "   - db1 modul (" + Form().dbPath + "/";
        if (c.blamed.empty()) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(LastReport(), "Mentés OK." + row + "m1/)");
            ExpectArchiveOf(archive, "m1");  // merleg.d1 with the bytes its link leads to
        } else {
            EXPECT_FALSE(saved);
            EXPECT_EQ(LastReport(), "Nem sikerült a mentés!" + row + c.blamed + ")");
            EXPECT_TRUE(std::filesystem::is_empty(saveDir));
        }
        Form().dbData->EmptyDataSet();
    }
}

TEST_F(Save, FreeSpaceOfTheSaveFolder)
{
    // In whole MB; another program may write meanwhile.
    const auto megabytes = [&] {
        Form().btnCheckSizeClick();
        const QString text = Form().txtSize->text();
        EXPECT_TRUE(text.endsWith(" MB")) << text.toStdString();
        return QString(text).remove(QRegularExpression("[^0-9]")).toLongLong();
    };
    const long long existing = megabytes();
    EXPECT_GT(existing, 0);
    // A folder the save would make: the free space of its nearest existing parent, relative or not.
    {
        const ScopedCurrentPath inDir(dir);
        for (const std::string& missing : {dir + "/nincs ilyen/sem ez", std::string("nincs ilyen mappa/sem ez")}) {
            Form().edSavePath->setText(QString::fromStdString(missing));
            EXPECT_NEAR(megabytes(), existing, 1000) << missing;
        }
    }
    Form().edSavePath->clear();
    Form().btnCheckSizeClick();
    EXPECT_EQ(Form().txtSize->text(), "");
}
