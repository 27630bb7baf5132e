// The section and key boxes hold only what the user chose from their lists or typed, driven as the
// user drives them: keys typed, Tab and Enter pressed, entries picked from the drop-down list.
#include "pelko_fixture.h"

#include "platform/win/install_settings.h"
#include "platform/win/profile.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const char* const kTrazoIni = "[MODULOK]\r\nDBPATH=x\r\nLM_NAME=lm\r\n[EGYEB]\r\nA=1\r\nB=2\r\n";

void Type(QWidget* field, const QString& text)
{
    field->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

}  // namespace

class ChoiceTest : public PelkoTest {
protected:
    // The window shown and active, in local mode on tzx/trazo.ini, started with write permission.
    CfgIniChange& StartShown()
    {
        dir.write("tzx/trazo.ini", kTrazoIni);
        win::InstallSettings(dir.file("prog/Pelko.ini")).SetValue("WriteKeyword", "pelko_iras");
        Setting("path", dir.file("tzx"));
        CfgIniChange& w = Start("pelko_iras");
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    // Opens the list with a click on the box's arrow and clicks the entry.
    static void ClickEntry(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << text.toStdString();
        QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 6, combo->height() / 2));
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(view->isVisible());
        // The popup ignores a release that comes within a double-click time of its opening; a busy
        // machine may show it late, so the wait is generous.
        QTest::qWait(2 * QApplication::doubleClickInterval());
        const QRect item = view->visualRect(combo->model()->index(index, combo->modelColumn()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        for (int i = 0; i < 50 && view->isVisible(); ++i)
            QTest::qWait(20);
        ASSERT_FALSE(view->isVisible());
    }
};

TEST_F(ChoiceTest, NoEntryIsChosenUntilTheUserChoosesOne)
{
    CfgIniChange& w = StartShown();
    const auto before = Snapshot();
    EXPECT_EQ(Items(w.section), (QStringList{"MODULOK", "EGYEB"}));
    EXPECT_EQ(w.section->currentText(), "");

    // Only a key and a value typed: the section is empty, nothing is written.
    Type(w.keyname, "ujkulcs");
    Type(w.value, "5");
    w.changebtn->click();
    EXPECT_EQ(messages, QStringList{"Nem lehet üres mező!"});
    EXPECT_EQ(Snapshot(), before);

    // A section chosen: the key box is empty again, as is the value.
    messages.clear();
    ClickEntry(w.section, "EGYEB");
    EXPECT_EQ(w.section->currentText(), "EGYEB");
    EXPECT_EQ(Items(w.keyname), (QStringList{"A", "B"}));
    EXPECT_EQ(w.keyname->currentText(), "");
    EXPECT_EQ(w.value->text(), "");
    Type(w.value, "5");
    w.changebtn->click();
    EXPECT_EQ(messages, QStringList{"Nem lehet üres mező!"});
    EXPECT_EQ(Snapshot(), before);

    // Another file chosen: both boxes empty.
    Choose(w.filecombo, "anyag.ini");
    Choose(w.filecombo, "trazo.ini");
    EXPECT_EQ(w.section->currentText(), "");
    EXPECT_EQ(w.keyname->currentText(), "");
}

TEST_F(ChoiceTest, TypingAnEntryAndLeavingTheBoxIsNoChoice)
{
    CfgIniChange& w = StartShown();
    ClickEntry(w.section, "MODULOK");
    ASSERT_EQ(Items(w.keyname), (QStringList{"DBPATH", "LM_NAME"}));
    Type(w.value, "begepelt");

    // "egyeb" matches the list's EGYEB: Tab leaves the keys and the value as they were.
    Type(w.section, "egyeb");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(w.keyname->hasFocus());
    EXPECT_EQ(w.section->currentText(), "EGYEB");
    EXPECT_EQ(Items(w.keyname), (QStringList{"DBPATH", "LM_NAME"}));
    EXPECT_EQ(w.keyname->currentText(), "");
    EXPECT_EQ(w.value->text(), "begepelt");

    // Enter on a typed key of the list, then leaving for another window's sake: no value shown.
    Type(w.keyname, "lm_name");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    w.value->setFocus();
    EXPECT_EQ(w.keyname->currentText(), "LM_NAME");
    EXPECT_EQ(w.value->text(), "begepelt");

    // Written as typed: the section typed, not the one whose keys the list shows.
    w.changebtn->click();
    EXPECT_TRUE(messages.isEmpty());
    char buffer[64];
    win::GetPrivateProfileString("EGYEB", "LM_NAME", "", buffer, sizeof buffer, dir.file("tzx/trazo.ini"));
    EXPECT_STREQ(buffer, "begepelt");
    win::GetPrivateProfileString("MODULOK", "LM_NAME", "", buffer, sizeof buffer, dir.file("tzx/trazo.ini"));
    EXPECT_STREQ(buffer, "lm");

    // A choice from the list, by mouse or by keyboard, is the list's Click.
    ClickEntry(w.section, "EGYEB");
    EXPECT_EQ(Items(w.keyname), (QStringList{"A", "B"}));
    EXPECT_EQ(w.value->text(), "");
    ClickEntry(w.keyname, "B");
    EXPECT_EQ(w.value->text(), "2");
    Choose(w.keyname, "A");
    EXPECT_EQ(w.value->text(), "1");
}

TEST_F(ChoiceTest, PastedValueWithANulIsRefused)
{
    CfgIniChange& w = StartShown();
    const auto before = Snapshot();
    ClickEntry(w.section, "MODULOK");
    ClickEntry(w.keyname, "LM_NAME");
    QApplication::clipboard()->setText(QStringLiteral("abc") + QChar(0) + QStringLiteral("def"));
    Type(w.value, "");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(w.value->text().size(), 7);
    w.changebtn->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "A szekció, a bejegyzés és az érték nem tartalmazhat sortörést és nulla kódú karaktert, "
                            "a szekció neve \"]\" jelet sem. Nem történt beírás.")});
    EXPECT_EQ(Snapshot(), before);
}
