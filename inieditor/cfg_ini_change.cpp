#include "inieditor/cfg_ini_change.h"

#include "inieditor/cfg_writer.h"
#include "inieditor/message_box.h"

#include "inieditor/folder_browse.h"
#include "inieditor/help_form.h"
#include "inieditor/text_file.h"
#include "inieditor/text_form.h"
#include "inieditor/trazo_ini_modul.h"
#include "platform/qtui/busy_cursor.h"
#include "platform/qtui/desktop.h"
#include "platform/win/atomic_file.h"
#include "platform/win/code_page.h"
#include "platform/win/install_settings.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kFixedFiles[] = {
    "trazo.ini",    "anyag.ini",    "penzugy.ini",  "fokonyv.ini", "szamla.ini",
    "rendeles.ini", "nyilv.ini",    "munkalap.ini", "merleg.ini",  "berszam.ini",
    "partner.ini",  "listform.ini", "devszla.ini",  "penzlev.ini", "rendlev.ini",
};

// The Windows classic scheme's desktop and inactive caption colours, which LoadLabel wears.
const QColor kDesktopColour(0x3A, 0x6E, 0xA5);
const QColor kInactiveCaptionColour(0x80, 0x80, 0x80);

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QPixmap MagnifyingGlass()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.6));
    painter.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    painter.setPen(QPen(Qt::black, 2.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    return pixmap;
}

QFrame* Line()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The profile functions' blanks around a key: the key as a reader will see it.
QString ReadBackKey(const QString& key)
{
    qsizetype b = 0, e = key.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (b < e && blank(key[b]))
        ++b;
    while (e > b && blank(key[e - 1]))
        --e;
    return key.mid(b, e - b);
}

// The entry would land in the file as another entry than the one shown: refused before any write.
QString RefusedEntry(const QString& section, const QString& key, const QString& value)
{
    // A NUL would end the text handed to the profile functions: the rest would be lost silently.
    auto breaksLine = [](const QString& s) {
        return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
    };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value) || section.contains(QLatin1Char(']')))
        return QStringLiteral(
            "A szekció, a bejegyzés és az érték nem tartalmazhat sortörést és nulla kódú karaktert, "
            "a szekció neve \"]\" jelet sem. Nem történt beírás.");
    // A key with "=" would be read back as a shorter key; one starting with ";" or "[" as a comment or
    // a section header, also after leading blanks, which the reader drops.
    const QString readBack = ReadBackKey(key);
    if (key.contains(QLatin1Char('=')) || readBack.startsWith(QLatin1Char(';')) ||
        readBack.startsWith(QLatin1Char('[')))
        return QStringLiteral(
            "A bejegyzés neve nem tartalmazhat \"=\" jelet, és nem kezdődhet \";\" "
            "vagy \"[\" jellel. Nem történt beírás.");
    if (!pelko::FitsCodePage(section.toStdString()) || !pelko::FitsCodePage(key.toStdString()) ||
        !pelko::FitsCodePage(value.toStdString()))
        return QStringLiteral(
            "A szekció, a bejegyzés és az érték csak az 1250-es kódlap betűit "
            "tartalmazhatja. Nem történt beírás.");
    return {};
}

// Shows a list the model returned; adding items would put the first one into an editable box's text,
// but the user has chosen none.
void ShowList(QComboBox* combo, const std::vector<std::string>& items)
{
    combo->clear();
    for (const std::string& item : items)
        combo->addItem(Q(item));
    combo->setCurrentIndex(-1);
}

QString FailedWrites(const std::vector<std::string>& failures)
{
    QString text = QStringLiteral("A beírás nem sikerült:");
    for (const std::string& failure : failures)
        text += QLatin1Char('\n') + Q(failure);
    return text;
}

// A write is one handling of the button press: the hourglass and the count are painted meanwhile,
// but what the user does (a second press, a key, a close) waits in the queue until the write is over.
void PaintMeanwhile()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The window is placed over its owner before it is first shown; a window already open keeps its place.
void ShowOver(QWidget* window, const QWidget* owner)
{
    if (!window->isVisible()) {
        // Its final size, before it is shown.
        if (QLayout* layout = window->layout())
            layout->activate();
        // A window not shown yet has no frame: it gets one as wide as its owner's.
        const QRect ownerFrame = owner->frameGeometry();
        const QRect ownerClient = owner->geometry();
        QRect frame = window->geometry().adjusted(
            ownerFrame.left() - ownerClient.left(), ownerFrame.top() - ownerClient.top(),
            ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom());
        frame.moveCenter(ownerFrame.center());
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1)));
            frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height() + 1)));
        }
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

ChoiceCombo::ChoiceCombo(const QString& toolTip)
{
    // Typed names are kept as typed: no completion, no new list items.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setToolTip(toolTip);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (std::exchange(popupClosing_, false))
            emit chosen(index);
    });
}

void ChoiceCombo::hidePopup()
{
    popupClosing_ = true;
    QComboBox::hidePopup();
    // A choice is reported right after the popup closes, before the event loop runs again; a popup
    // closed without one leaves nothing behind.
    QTimer::singleShot(0, this, [this] { popupClosing_ = false; });
}

CfgIniChange::CfgIniChange(std::string programFolder, std::string settingsFile, std::string commandLine)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      programFolder_(std::move(programFolder)),
      settingsFile_(std::move(settingsFile)),
      commandLine_(std::move(commandLine))
{
    buildControls();
}

CfgIniChange::~CfgIniChange()
{
    delete helpForm.data();
    delete viewer.data();
    delete picker.data();
}

void CfgIniChange::buildControls()
{
    setWindowTitle(QStringLiteral("Pelko - Trazo INI Driver"));

    createlabel = new QLabel(QStringLiteral("Van már ott INI"));
    createlabel->setToolTip(
        QStringLiteral("Csak meglévő fájlba ír,ha ki van pipálva. Egyébként létre is hozza, ha nincs még fájl."));
    createchk = new QCheckBox;
    createlabel->setBuddy(createchk);
    confoption[0] = new QRadioButton(QStringLiteral("CFG-s telepítés"));
    confoption[0]->setToolTip(QStringLiteral(
        "Csak a parancsikon van a gépen. (a program egy példányban van telepítve a hálózaton, ezt indítja "
        "mindenki RAIMAID=.... ikonhivatkozással)"));
    confoption[1] = new QRadioButton(QStringLiteral("Lokális telepítés"));
    confoption[1]->setToolTip(QStringLiteral("A program a helyi lemezen van. (adat lehet hálózaton)"));

    pathlabel = new QLabel;
    path = new QLineEdit;
    path->setMinimumWidth(320);
    dirbtn = new QToolButton;
    dirbtn->setIcon(QIcon(MagnifyingGlass()));
    dirbtn->setToolTip(QStringLiteral("Könyvtárak tallózása."));

    filelabel = new QLabel(QStringLiteral("Fájl:"));
    Shape1 = new QFrame;
    Shape1->setFrameShape(QFrame::Box);
    LoadLabel = new QLabel(QStringLiteral("Mutat F9"));
    LoadLabel->setToolTip(QStringLiteral("dupla kattintással megjeleníti a fájl tatalmát."));
    auto* shapeLayout = new QHBoxLayout(Shape1);
    shapeLayout->setContentsMargins(4, 1, 4, 1);
    shapeLayout->addWidget(LoadLabel);
    filecombo = new QComboBox;
    filecombo->setToolTip(QStringLiteral("Itt választható ki a módosítandó INI fájl. (lásd: INI help)"));

    sectionLabel = new QLabel(QStringLiteral("Szekció neve"));
    section = new ChoiceCombo(QStringLiteral("[SZEKCIÓ] ami a bejegyzéseket csoportosítja."));
    bejegyzesLabel = new QLabel(QStringLiteral("bejegyzés"));
    keyname = new ChoiceCombo(QStringLiteral("TZX+ program működését befolyásoló bejegyzés."));
    ertekLabel = new QLabel(QStringLiteral("Érték"));
    value = new QLineEdit;
    value->setToolTip(QStringLiteral("Bejegyzéshez megadható érték."));

    Command1 = new QPushButton(QStringLiteral("&Minta"));
    Command1->setToolTip(QStringLiteral("Kitöltési útmutató"));
    readbtn = new QPushButton(QStringLiteral("INI &help"));
    readbtn->setToolTip(QStringLiteral("Help betöltése."));
    changebtn = new QPushButton(QStringLiteral("&Beírás"));
    changebtn->setToolTip(QStringLiteral("INI kitöltése a fent megadott adatokkal."));
    changebtn->setEnabled(false);
    infolabel = new QLabel;
    infolabel->setToolTip(QStringLiteral("Monitor"));
    QFont bold = infolabel->font();
    bold.setBold(true);
    infolabel->setFont(bold);
    infolabel->setMinimumWidth(80);
    exitbtn = new QPushButton(QStringLiteral("&Kilépés"));
    exitbtn->setToolTip(QStringLiteral("Alkalmazás bezárása"));
    Command3 = new QPushButton(QStringLiteral("Munkakönyvtár megnyitása intézővel"));
    Command2 = new QPushButton(QStringLiteral("Adatbázis könyvtár megnyitása intézővel"));

    auto* modeFrame = new QFrame;
    modeFrame->setFrameShape(QFrame::StyledPanel);
    auto* modeRow = new QHBoxLayout(modeFrame);
    modeRow->addWidget(createlabel);
    modeRow->addWidget(createchk);
    modeRow->addStretch();
    modeRow->addWidget(confoption[0]);
    modeRow->addWidget(confoption[1]);

    auto* fields = new QGridLayout;
    fields->addWidget(pathlabel, 0, 0);
    fields->addWidget(path, 0, 1);
    fields->addWidget(dirbtn, 0, 2);
    fields->addWidget(filelabel, 1, 0);
    fields->addWidget(filecombo, 1, 1);
    fields->addWidget(Shape1, 1, 2);
    fields->addWidget(sectionLabel, 2, 0);
    fields->addWidget(section, 2, 1);
    fields->addWidget(bejegyzesLabel, 3, 0);
    fields->addWidget(keyname, 3, 1);
    fields->addWidget(ertekLabel, 4, 0);
    fields->addWidget(value, 4, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(readbtn);
    buttons->addWidget(changebtn);
    buttons->addWidget(infolabel, 1);
    buttons->addWidget(exitbtn);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(modeFrame);
    layout->addLayout(fields);
    layout->addWidget(Line());
    layout->addLayout(buttons);
    layout->addWidget(Line());
    layout->addWidget(Command3);
    layout->addWidget(Command2);

    QWidget* order[] = {path,          filecombo,     section,  keyname, value,  changebtn, createchk, exitbtn,
                        confoption[0], confoption[1], Command1, readbtn, dirbtn, Command2,  Command3};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    dirbtn->setFocusPolicy(Qt::StrongFocus);

    for (int i = 0; i < 2; ++i)
        connect(confoption[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                confoptionClick(i);
        });
    connect(filecombo, &QComboBox::activated, this, [this] { filecomboClick(); });
    connect(section, &ChoiceCombo::chosen, this, [this] { sectionClick(); });
    connect(keyname, &ChoiceCombo::chosen, this, [this] { keynameClick(); });
    connect(dirbtn, &QToolButton::clicked, this, [this] { dirbtnClick(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1Click(); });
    connect(readbtn, &QPushButton::clicked, this, [this] { readbtnClick(); });
    connect(changebtn, &QPushButton::clicked, this, [this] { changebtnClick(); });
    connect(exitbtn, &QPushButton::clicked, this, [this] { exitbtnClick(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3Click(); });
    for (QWidget* watched : std::initializer_list<QWidget*>{LoadLabel, path, filecombo, section, keyname, value,
                                                            Command1, readbtn, changebtn, exitbtn})
        watched->installEventFilter(this);
}

void CfgIniChange::FormLoad()
{
    TrazoIniModul::ReadProductIniSettings(programFolder_);

    const std::string keyword = win::InstallSettings(settingsFile_).Secret("WriteKeyword");
    // No keyword set means no write permission, also for a start without arguments.
    changebtn->setEnabled(!keyword.empty() && commandLine_ == keyword);

    path->setText(Q(win::GetSetting(kSettingsApp, kSettingsSection, "path", win::NativePath("c:\\tzx"))));
    // Selecting the option runs the mode change, before the file list is filled.
    if (win::GetSetting(kSettingsApp, kSettingsSection, "confoption", "tzx") == "tzx")
        confoption[1]->setChecked(true);
    else
        confoption[0]->setChecked(true);

    for (const char* name : kFixedFiles)
        filecombo->addItem(QString::fromUtf8(name));
    filecombo->setCurrentIndex(0);
    filecomboClick();
}

void CfgIniChange::FormActivate()
{
    if (activated_)
        return;
    activated_ = true;
    std::optional<std::vector<std::string>> names = modul.LoadExtraIniNames();
    if (!names) {
        ShowMessage(QStringLiteral("Fájl elérési probléma.ACtiveX komponens hiányzik?"));
        return;
    }
    for (const std::string& name : *names)
        filecombo->addItem(Q(name));
}

bool CfgIniChange::localMode() const
{
    return confoption[1]->isChecked();
}

std::string CfgIniChange::fileName() const
{
    return filecombo->currentText().toStdString();
}

void CfgIniChange::showModeControls(bool local)
{
    createchk->setEnabled(!local);
    createchk->setChecked(!local);
    pathlabel->setText(local ? QStringLiteral("TZX munkakönyvtára:") : QStringLiteral("CFG mappa elérési út:"));
    LoadLabel->setEnabled(local);
    QPalette palette = LoadLabel->palette();
    palette.setColor(QPalette::WindowText, local ? kDesktopColour : kInactiveCaptionColour);
    LoadLabel->setPalette(palette);
}

void CfgIniChange::confoptionClick(int /*index*/)
{
    if (localMode()) {
        showModeControls(true);
        filecomboClick();
    } else {
        showModeControls(false);
        ShowList(section, {});
        ShowList(keyname, {});
        value->clear();
    }
}

void CfgIniChange::filecomboClick()
{
    if (!localMode())
        return;
    const std::string folder = path->text().toStdString();
    try {
        modul.LoadSectionNames(folder, fileName());
        modul.LoadSectionEntries(folder, fileName());
    } catch (const std::exception&) {
        // Also the profile functions' own read errors, which they throw.
        modul.SectionTable = {};
        ShowMessage(QStringLiteral("Hiba a fájl betöltésekor: ") + filecombo->currentText());
    }
    ShowList(section, modul.FillSectionList());
    ShowList(keyname, {});
    value->clear();
}

void CfgIniChange::sectionClick()
{
    if (!localMode())
        return;
    ShowList(keyname, modul.FillKeyList(section->currentIndex() + 1));
    value->clear();
}

void CfgIniChange::keynameClick()
{
    if (!localMode())
        return;
    if (std::optional<std::string> shown = modul.ShowKeyValue(keyname->currentIndex() + 1))
        value->setText(Q(*shown));
}

void CfgIniChange::filecomboLostFocus()
{
    infolabel->clear();
}

void CfgIniChange::sectionLostFocus()
{
    section->setEditText(section->currentText().toUpper());
    infolabel->clear();
}

void CfgIniChange::keynameLostFocus()
{
    keyname->setEditText(keyname->currentText().toUpper());
    infolabel->clear();
}

void CfgIniChange::valueLostFocus()
{
    infolabel->clear();
}

bool CfgIniChange::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(e);
}

bool CfgIniChange::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            // A disabled label takes no clicks (CFG mode); F9 still works there.
            if (watched == LoadLabel && LoadLabel->isEnabled())
                LoadLabelDblClick();
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_F9) {
                if (watched == path)
                    dirbtnClick();
                else if (watched == filecombo || watched == section || watched == keyname)
                    LoadLabelDblClick();
            }
            break;
        case QEvent::Shortcut:
            // A button's access key takes the focus to the button first, as a mouse press does, so the
            // field left is done with (a section or key in capitals) before the button acts. Then it
            // clicks at once, in its place among the user's input: after the pressed look's timer, a
            // close or a key made later would run before it, as when they all waited for a write's end.
            if (auto* button = qobject_cast<QAbstractButton*>(watched);
                button && !static_cast<QShortcutEvent*>(e)->isAmbiguous()) {
                button->setFocus(Qt::ShortcutFocusReason);
                button->click();
                return true;
            }
            break;
        case QEvent::FocusOut: {
            // Opening a list or leaving for another window is no loss of focus for the field.
            Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                break;
            if (watched == filecombo)
                filecomboLostFocus();
            else if (watched == section)
                sectionLostFocus();
            else if (watched == keyname)
                keynameLostFocus();
            else if (watched == value)
                valueLostFocus();
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, e);
}

void CfgIniChange::LoadLabelDblClick()
{
    const std::string target = PelkoModul::ResolveIniPath(path->text().toStdString(), fileName());
    std::error_code ec;
    if (!fs::is_regular_file(target, ec)) {
        ShowMessage(QStringLiteral("még nincs ilyen fájl"));
        return;
    }
    std::optional<std::string> content = win::ReadRegularFile(target, win::kMaxProfileSize);
    if (!content) {
        ShowMessage(QStringLiteral("A fájl nem olvasható: ") + Q(target));
        return;
    }
    if (!viewer)
        viewer = new textform;
    ShowOver(viewer, this);
    viewer->filetext->setPlainText(Q(win::Cp1250ToUtf8(*content)));
}

void CfgIniChange::dirbtnClick()
{
    if (picker && picker->isVisible()) {
        picker->close();
        return;
    }
    if (!picker)
        picker = new folderbrowse(*this, folderbrowse::MountedDrives());
    ShowOver(picker, this);
}

void CfgIniChange::Command1Click()
{
    if (!helpForm)
        helpForm = new HelpForm;
    ShowOver(helpForm, this);
}

void CfgIniChange::readbtnClick()
{
    ShowHelpFile(this, QStringLiteral("ini.hlp"));
}

void CfgIniChange::Command2Click()
{
    ShellOpen(Q(TrazoIniModul::DatabaseFolder));
}

void CfgIniChange::Command3Click()
{
    ShellOpen(Q(programFolder_));
}

void CfgIniChange::changebtnClick()
{
    // The user's input waits for the write's end, but what else the window hears meanwhile (a screen
    // reader's press) is not a second write.
    if (writing_)
        return;
    // A key or section of blanks only would be read back as an empty name.
    if (ReadBackKey(keyname->currentText()).isEmpty() || value->text().isEmpty() ||
        ReadBackKey(section->currentText()).isEmpty() || path->text().isEmpty()) {
        ShowMessage(QStringLiteral("Nem lehet üres mező!"));
        return;
    }
    if (QString refusal = RefusedEntry(section->currentText(), keyname->currentText(), value->text());
        !refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    writing_ = true;
    try {
        if (confoption[0]->isChecked())
            MappaMunka();
        else
            LocalMunka();
    } catch (const pelko::WalkStopped& stopped) {
        ShowMessage(QStringLiteral("Hiba a beíráskor."));
        // The files that failed before the stop are not written either: the user must know them.
        if (!stopped.outcome.failures.empty())
            ShowMessage(FailedWrites(stopped.outcome.failures));
    } catch (const std::exception&) {
        ShowMessage(QStringLiteral("Hiba a beíráskor."));
    }
    writing_ = false;
}

pelko::IniEntry CfgIniChange::entry() const
{
    return {section->currentText().toStdString(), keyname->currentText().toStdString(), value->text().toStdString()};
}

void CfgIniChange::MappaMunka()
{
    const std::string cfgFolder = win::NativePath(path->text().toStdString());
    std::error_code ec;
    if (!fs::is_directory(cfgFolder, ec)) {
        ShowMessage(QStringLiteral("nincs ilyen útvonal. "));
        return;
    }
    const std::string file = fileName();
    pelko::UserFolderWrite what{cfgFolder, file, entry(), createchk->isChecked()};
    // In a shared installation each user folder's trazo.ini names that folder's database user.
    what.folderNameAsValue = keyname->currentText() == QLatin1String("RAIMA_FELHASZNALO") && file == "trazo.ini";
    pelko::WriteOutcome outcome;
    {
        BusyCursor busy;
        PaintMeanwhile();
        // However many users there are, other programs' locks hold the whole action up this long at most.
        outcome = pelko::WriteIntoUserFolders(what, win::FileUpdate::DefaultDeadline(), [this](int written) {
            infolabel->setText(QString::number(written));
            PaintMeanwhile();
        });
    }
    infolabel->setText(infolabel->text() + QStringLiteral(" kész>"));
    if (!outcome.failures.empty())
        ShowMessage(FailedWrites(outcome.failures));
}

void CfgIniChange::LocalMunka()
{
    const std::string target = PelkoModul::ResolveIniPath(path->text().toStdString(), fileName());
    std::optional<std::string> failure;
    {
        BusyCursor busy;
        PaintMeanwhile();
        failure = pelko::WriteLocalFile(target, entry(), win::FileUpdate::DefaultDeadline());
    }
    if (failure) {
        ShowMessage(FailedWrites({*failure}));
        return;
    }
    infolabel->setText(QStringLiteral(" kész>"));
}

void CfgIniChange::exitbtnClick()
{
    close();
    QCoreApplication::exit(0);
}

void CfgIniChange::closeSmallWindows()
{
    for (QWidget* window : {static_cast<QWidget*>(helpForm.data()), static_cast<QWidget*>(viewer.data()),
                            static_cast<QWidget*>(picker.data())})
        if (window)
            window->close();
}

void CfgIniChange::closeEvent(QCloseEvent* e)
{
    try {
        win::SaveSetting(kSettingsApp, kSettingsSection, "path", path->text().toStdString());
        win::SaveSetting(kSettingsApp, kSettingsSection, "confoption", confoption[0]->isChecked() ? "cfg" : "tzx");
    } catch (const std::exception&) {
        ShowMessage(QStringLiteral("A beállítások nem menthetők."));
    }
    // The picker writes into this window's path box: it must not outlive it.
    closeSmallWindows();
    e->accept();
}

void CfgIniChange::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void CfgIniChange::ShowMessage(const QString& text)
{
    pelko::ShowMessage(this, text);
}

void CfgIniChange::FillInExample()
{
    {
        const QSignalBlocker blocker(confoption[1]);
        confoption[1]->setChecked(true);
    }
    showModeControls(true);
    path->setText(Q(win::NativePath("c:\\tzx")));
    filecombo->addItem(QStringLiteral("penzugy.ini"));
    section->setEditText(QStringLiteral("PARAMETEREK"));
    keyname->setEditText(QStringLiteral("RENDSZERDATUM"));
    value->setText(QStringLiteral("1"));
}
