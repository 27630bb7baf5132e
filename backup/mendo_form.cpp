// The window itself: construction in the order the rest relies on, layout, the report list,
// start-up, resizing and closing.
#include "backup/mendo_form.h"

#include "backup/binary_resource.h"
#include "backup/check_runner.h"
#include "backup/ftp/ftp_client.h"
#include "backup/mendo_icons.h"
#include "datasets/mendo_cds.h"
#include "datasets/tzx_felugyelet.h"
#include "datasets/vcl_helper.h"
#include "dbaccess/tzv_session.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_source.h"
#include "platform/qtui/application.h"
#include "platform/qtui/db_grid.h"
#include "platform/qtui/db_lookup_combo_box.h"
#include "platform/win/install_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// The label is made without a parent and gets one when a layout takes it. The buddy lets a
// mnemonic in the text move focus to that widget.
QLabel* Caption(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

TMendoForm::TMendoForm(QWidget* owner, std::string settingsFile)
    : QMainWindow(owner), settingsFile_(std::move(settingsFile))
{
    // Runs first because the later steps reach the widgets: the grid gets its data source and
    // menu, and the counters, naming combo box and progress bar are filled in.
    CreateControls();

    // 1.-3. the window's strings and sets start empty; the load objects; the database user.
    CreateLoadObjects();
    dbUserId = "Mendo";
    // Read once from the program's settings file; a missing key gives 0.
    installNumber = win::InstallSettings(settingsFile_).Integer("installnumber", 0);

    // 4.-6. the grid dataset, its source and its calculated fields.
    CreateGridDataSet();

    // 7. the counters.
    labCheckCount->setText("Ellenőrzésre kijelölt: 0");
    labSaveCount->setText("Mentésre kijelölt: 0");

    // 9. the two naming schemes of the archives.
    cbNevMod->addItem("Telepítésszám-Cég-Modul-Adatbázis-Dátum");
    cbNevMod->addItem("Telepítésszám-Dátum-Cég-Modul-Adatbázis");
    cbNevMod->setCurrentIndex(0);

    // 10. the FTP client; host, port and account are set by each operation.
    ftp = std::make_unique<FtpClient>();
    // The FTP client reports a transfer's start, progress and end through these callbacks. The
    // window keeps the progress amount and ignores the value passed at the start.
    ftp->OnWorkBegin = [this](std::int64_t) { IdFTPWorkBegin(); };
    ftp->OnWork = [this](std::int64_t done) { IdFTPWork(done); };
    ftp->OnWorkEnd = [this] { IdFTPWorkEnd(); };
    // A request to end breaks off a transfer or a wait for the server.
    ftp->StopRequested = [] { return TApplication::EndRequested(); };

    // 11. the grid's popup menu.
    CreateGridMenu();

    // 12.
    ProgressBar->setValue(0);

    // Last, so no handler can fire before every object it uses exists.
    ConnectHandlers();
}

// The members free themselves in the order their declaration gives.
TMendoForm::~TMendoForm() = default;

// felugyelet is given the session's pointer, so the session has to be made first.
void TMendoForm::CreateLoadObjects()
{
    session = std::make_unique<TZVSession>();
    felugyelet = std::make_unique<TZXFelugyelet>(session.get());
    cegData = std::make_unique<TTZXCeg2CDS>();
    cegData->SetName("cegData");
    cegData->CreateDataSet();
    cegData->SetupFields();
    cegSource = std::make_unique<TDataSource>();
    // cegClone is a second dataset cloned from cegData's cursor and indexed by cegkod.
    cegClone = std::make_unique<TClientDataSet>();
    cegClone->SetName("cegClone");
    cegClone->CloneCursor(*cegData, true, false);
    cegClone->SetIndexFieldNames("cegkod");  // the key of the name look-up
}

// Builds the grid's in-memory table from the field list below. tipusnev and cegnev are calculated
// fields, filled in by GridCalcFields.
void TMendoForm::CreateGridDataSet()
{
    dbData = std::make_unique<TClientDataSet>();
    dbData->SetName("dbData");
    struct FieldSpec {
        const char* name;
        TFieldType type;
        int length;
        bool calculated;
    } specs[] = {
        {"nev", ftString, 50, false},     {"path", ftString, 80, false},    {"tipus", ftInteger, 0, false},
        {"tipusnev", ftString, 30, true}, {"kod", ftInteger, 0, false},     {"ceg", ftInteger, 0, false},
        {"cegnev", ftString, 80, true},   {"id", ftInteger, 0, false},      {"size", ftInteger, 0, false},
        {"check", ftBoolean, 0, false},   {"checked", ftBoolean, 0, false}, {"save", ftBoolean, 0, false},
        {"saved", ftBoolean, 0, false},   {"file", ftString, 0, false},     {"savesize", ftLargeint, 0, false},
    };
    for (const FieldSpec& spec : specs) {
        TField* field = SetupField(std::make_unique<TField>(spec.type, spec.calculated ? fkCalculated : fkData),
                                   spec.name, spec.length, dbData.get());
        // The two size fields are shown with thousands grouping and a KB suffix.
        if (field->FieldName() == "size" || field->FieldName() == "savesize")
            field->SetDisplayFormat("0, KB");
        if (field->FieldName() == "checked" || field->FieldName() == "saved")
            field->SetDisplayValues(";");
    }
    // Created only after every field has been set up on the dataset.
    dbData->CreateDataSet();
    // Rows are kept in ceg, tipus, kod order.
    dbData->SetIndexFieldNames("ceg;tipus;kod");

    dbSource = std::make_unique<TDataSource>(dbData.get());
    // gridDb comes from CreateControls, which is why the constructor runs that first.
    gridDb->SetDataSource(dbSource.get());

    dbData->SetOnCalcFields([this](TClientDataSet& ds) { GridCalcFields(ds); });
    dbData->SetAutoCalcFields(false);
}

void TMendoForm::CreateGridMenu()
{
    gridMenu = new QMenu(this);
    const struct {
        const char* caption;
        GridMenuItem tag;
        QIcon icon;
    } items[] = {
        {"Ellenőrzés", GridMenuItem::Check, MendoIcons::Check()},
        {"Mentés", GridMenuItem::Save, MendoIcons::Save()},
        {"Feltöltés", GridMenuItem::Upload, MendoIcons::Upload()},
    };
    for (const auto& item : items) {
        QAction* action = gridMenu->addAction(item.icon, item.caption);
        // Stores the item's tag on the action as an int.
        action->setData(static_cast<int>(item.tag));
        // The tag is captured by value, so each action calls GridMenuClick with its own item.
        connect(action, &QAction::triggered, this, [this, tag = item.tag] { GridMenuClick(tag); });
    }
    gridDb->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click first moves the dataset to the row under the cursor, so the chosen item acts
    // on that row. The row is 0-based while RecNo is 1-based: row 0 becomes record 1. A click
    // below the last row leaves the current record where it was.
    connect(gridDb, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QModelIndex index = gridDb->indexAt(pos);
        if (index.isValid())
            dbData->SetRecNo(index.row() + 1);
        // The position is in viewport coordinates, the same ones indexAt used, and is mapped to
        // the screen for the popup.
        gridMenu->popup(gridDb->viewport()->mapToGlobal(pos));
    });
}

// Builds the window from top to bottom: the step buttons, the database grid with its filters and
// counters, the settings tabs, the report list with the progress bar, and the version label.
void TMendoForm::CreateControls()
{
    setWindowTitle("Trazo Zorirevur");
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* main = new QVBoxLayout(central);

    // Menu bar: "&Súgó" has nothing behind it; "&Kilép" closes the window.
    mnuSugo = menuBar()->addAction("&Súgó");
    mnuKilep = menuBar()->addAction("&Kilép");
    connect(mnuKilep, &QAction::triggered, this, &QWidget::close);

    // The buttons of the three steps.
    GroupBox1 = new QGroupBox(central);
    auto* top = new QHBoxLayout(GroupBox1);
    Image1 = new QLabel(GroupBox1);
    Image1->setPixmap(MendoIcons::Logo());
    Image1->setToolTip("Varnel Trazo honlapja");
    Image1->setCursor(Qt::PointingHandCursor);
    labCompany = new QLabel("TZX felhasználó", GroupBox1);
    labCompany->setAlignment(Qt::AlignCenter);
    QFont bold = labCompany->font();
    bold.setBold(true);
    labCompany->setFont(bold);
    btnLoad = new QPushButton("1.  Betöltés", GroupBox1);
    btnCheck = new QPushButton("2.  Ellenőrzés", GroupBox1);
    btnSave = new QPushButton("3.  Mentés", GroupBox1);
    btnUpload = new QPushButton("Adatbázis feltöltés (FTP)", GroupBox1);
    // The upload button starts disabled and hidden, so only code can bring it into play.
    btnUpload->setEnabled(false);
    btnUpload->setVisible(false);
    top->addWidget(Image1);
    top->addWidget(labCompany, 1);
    top->addWidget(btnLoad);
    top->addWidget(btnCheck);
    top->addWidget(btnSave);
    top->addWidget(btnUpload);
    main->addWidget(GroupBox1);

    // The grid of databases with its filters and counters.
    grpDb = new QGroupBox("TZX adatbázisok", central);
    auto* db = new QVBoxLayout(grpDb);
    auto* filters = new QHBoxLayout();
    cbCeg = new TDBLookupComboBox(grpDb);
    cbCeg->setMinimumContentsLength(24);
    chkCsakCeg = new QCheckBox("Szűrés a kiválasztott cégre", grpDb);
    chkCsakLetezo = new QCheckBox("Csak létezők", grpDb);
    chkMindCheck = new QCheckBox("Mind ellenőrzése", grpDb);
    chkMindSave = new QCheckBox("Mind mentése", grpDb);
    filters->addWidget(Caption(" Cégek", cbCeg));
    filters->addWidget(cbCeg);
    filters->addWidget(chkCsakCeg);
    filters->addWidget(chkCsakLetezo);
    filters->addStretch(1);
    filters->addWidget(chkMindCheck);
    filters->addWidget(chkMindSave);
    db->addLayout(filters);
    gridDb = new TDBGrid(grpDb);
    gridDb->AddColumn("cegnev", "Cég", 180);
    gridDb->AddColumn("nev", "Név", 150);
    gridDb->AddColumn("path", "Útvonal", 150);
    gridDb->AddColumn("tipusnev", "Modul", 80);
    gridDb->AddColumn("size", "Méret", 80);
    gridDb->AddColumn("check", "Ellenőrzés", 60);
    // The "checked" and "saved" columns are the only ones added with the extra true argument.
    gridDb->AddColumn("checked", "X", 30, true);
    gridDb->AddColumn("save", "Menteni", 60);
    gridDb->AddColumn("saved", "X", 30, true);
    gridDb->setMinimumHeight(160);
    db->addWidget(gridDb, 1);
    auto* counts = new QHBoxLayout();
    labCegCount = new QLabel("Cégek száma:", grpDb);
    labDbCount = new QLabel("Adatbázisok száma:", grpDb);
    labCheckCount = new QLabel("Ellenőrzésre kijelölt:", grpDb);
    labSaveCount = new QLabel("Mentésre kijelölt:", grpDb);
    for (QLabel* label : {labCegCount, labDbCount, labCheckCount, labSaveCount})
        counts->addWidget(label, 1);
    db->addLayout(counts);
    // Stretch 1: the database group takes the window's spare height.
    main->addWidget(grpDb, 1);

    // Settings: general page, and the FTP page whose tab is hidden.
    Panel6 = new QWidget(central);
    auto* panel = new QVBoxLayout(Panel6);
    panel->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(Panel6);
    panel->addWidget(PageControl1);

    auto* general = new QWidget();
    auto* g = new QGridLayout(general);
    edDbPath = new QLineEdit(general);
    btnDbPath = new QToolButton(general);
    btnDbPath->setText("…");
    edSavePath = new QLineEdit(general);
    btnSavePath = new QToolButton(general);
    btnSavePath->setText("…");
    chkAutoSave = new QCheckBox("Automatikus mentés", general);
    // Like chkAutoSave above, this check box starts hidden.
    chkAutoSave->setVisible(false);
    chkLogSave = new QCheckBox("Jelentés mentése", general);
    chkLogSave->setVisible(false);
    cbNevMod = new QComboBox(general);
    g->addWidget(Caption(" TZX útvonala (trazo.ini)", edDbPath), 0, 0);
    g->addWidget(edDbPath, 0, 1);
    g->addWidget(btnDbPath, 0, 2);
    g->addWidget(Caption(" Mentés helye", edSavePath), 1, 0);
    g->addWidget(edSavePath, 1, 1);
    g->addWidget(btnSavePath, 1, 2);
    g->addWidget(Caption(" Mentés elnevezési módja", cbNevMod), 2, 0);
    g->addWidget(cbNevMod, 2, 1);
    auto* space = new QGroupBox("Útvonal ellenőrzés", general);
    auto* s = new QGridLayout(space);
    btnCheckSize = new QPushButton("Ellenőrzés", space);
    txtSize = new QLabel(space);
    txtKbSize = new QLabel(space);
    for (QLabel* value : {txtSize, txtKbSize}) {
        value->setFrameShape(QFrame::StyledPanel);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(110);
    }
    s->addWidget(btnCheckSize, 0, 0, 2, 1);
    s->addWidget(new QLabel("Rendelkezésre áll", space), 0, 1);
    s->addWidget(txtSize, 0, 2);
    s->addWidget(new QLabel("Becsült hely igény", space), 1, 1);
    s->addWidget(txtKbSize, 1, 2);
    // The space check spans the general page's three rows in its own column.
    g->addWidget(space, 0, 3, 3, 1);
    g->setColumnStretch(1, 1);
    PageControl1->addTab(general, "Általános beállítások");

    auto* ftpPage = new QWidget();
    auto* f = new QGridLayout(ftpPage);
    radEgyediFTP = new QRadioButton("Saját FTP szerver", ftpPage);
    radGyariFTP = new QRadioButton("Varnel Computer FTP szervere", ftpPage);
    // The factory server is the default choice until the settings say otherwise.
    radGyariFTP->setChecked(true);
    edFTPPath = new QLineEdit(ftpPage);
    edFTPUser = new QLineEdit(ftpPage);
    edFTPPwd = new QLineEdit(ftpPage);
    edFTPPwd->setEchoMode(QLineEdit::Password);
    edFTPPwd->setStyleSheet("lineedit-password-character: 35");  // "#"
    chkPassiveFTP = new QCheckBox("Passzív", ftpPage);
    btnCheckFTP = new QPushButton("Ellenőrzés", ftpPage);
    f->addWidget(radGyariFTP, 0, 0, 1, 2);
    f->addWidget(radEgyediFTP, 1, 0, 1, 2);
    f->addWidget(Caption("Saját feltöltés helye", edFTPPath), 2, 0);
    f->addWidget(edFTPPath, 2, 1);
    f->addWidget(Caption("Felhasználó", edFTPUser), 3, 0);
    f->addWidget(edFTPUser, 3, 1);
    f->addWidget(Caption("Jelszó", edFTPPwd), 4, 0);
    f->addWidget(edFTPPwd, 4, 1);
    f->addWidget(chkPassiveFTP, 5, 1);
    f->addWidget(btnCheckFTP, 2, 2);
    f->setColumnStretch(1, 1);
    PageControl1->addTab(ftpPage, "FTP feltöltés beállítása");
    // Tab 1 is the FTP page; only the general page's tab shows.
    PageControl1->setTabVisible(1, false);
    // The hidden page does not make the settings taller than the page that shows.
    ftpPage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    PageControl1->setCurrentIndex(0);
    main->addWidget(Panel6);

    // The report list.
    grpJelentes = new QGroupBox("Jelentés", central);
    auto* r = new QGridLayout(grpJelentes);
    lvJelentes = new QTreeWidget(grpJelentes);
    lvJelentes->setColumnCount(1);
    lvJelentes->setHeaderHidden(true);
    lvJelentes->setRootIsDecorated(false);
    lvJelentes->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvJelentes->setColumnWidth(0, 800);
    // The grid takes the window's height; the report list keeps a few lines unless it is enlarged.
    lvJelentes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The report list never shrinks below five text lines.
    lvJelentes->setMinimumHeight(5 * lvJelentes->fontMetrics().height());
    SpeedButton3 = new QToolButton(grpJelentes);
    SpeedButton3->setArrowType(Qt::UpArrow);
    SpeedButton3->setToolTip("Jelentés nagyítása");
    ProgressBar = new QProgressBar(grpJelentes);
    // The progress bar runs from 0 to 100.
    ProgressBar->setMaximum(100);
    ProgressBar->setTextVisible(false);
    r->addWidget(lvJelentes, 0, 0);
    r->addWidget(SpeedButton3, 0, 1, Qt::AlignTop);
    r->addWidget(ProgressBar, 1, 0, 1, 2);
    main->addWidget(grpJelentes);

    labCopyright = new QLabel("Mendo v2.0", central);
    labCopyright->setAlignment(Qt::AlignRight);
    main->addWidget(labCopyright);
}

void TMendoForm::ConnectHandlers()
{
    // The buttons that act on the databases or the server go through RunExclusive. A click that
    // arrives while an operation is still running is dropped there.
    connect(btnLoad, &QPushButton::clicked, this, [this] { RunExclusive([this] { btnLoadClick(); }); });
    connect(btnCheck, &QPushButton::clicked, this, [this] { RunExclusive([this] { btnCheckClick(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { RunExclusive([this] { btnSaveClick(); }); });
    connect(btnUpload, &QPushButton::clicked, this, [this] { RunExclusive([this] { btnUploadClick(); }); });
    // Both filter boxes share one handler.
    connect(chkCsakCeg, &QCheckBox::clicked, this, &TMendoForm::chkCsakCegClick);
    connect(chkCsakLetezo, &QCheckBox::clicked, this, &TMendoForm::chkCsakCegClick);
    cbCeg->OnClick = [this] { cbCegClick(); };
    // The two "Mind" boxes share one handler, which is told which box was clicked. The two path
    // buttons below work the same way.
    connect(chkMindCheck, &QCheckBox::clicked, this, [this] { chkMindCheckClick(chkMindCheck); });
    connect(chkMindSave, &QCheckBox::clicked, this, [this] { chkMindCheckClick(chkMindSave); });
    gridDb->OnCellClick = [this] { gridDbCellClick(); };
    gridDb->OnDrawColumnCell = [this](TGridCanvas& canvas, const QRect& rect, int column) {
        gridDbDrawColumnCell(canvas, rect, column);
    };
    connect(btnDbPath, &QToolButton::clicked, this, [this] { btnDbPathClick(btnDbPath); });
    connect(btnSavePath, &QToolButton::clicked, this, [this] { btnDbPathClick(btnSavePath); });
    connect(SpeedButton3, &QToolButton::clicked, this, &TMendoForm::SpeedButton3Click);
    // Clicks on the logo and the grid's resizes reach the window through eventFilter.
    Image1->installEventFilter(this);
    gridDb->installEventFilter(this);
    connect(btnCheckSize, &QPushButton::clicked, this, &TMendoForm::btnCheckSizeClick);
    connect(radEgyediFTP, &QRadioButton::clicked, this, &TMendoForm::radEgyediFTPClick);
    connect(radGyariFTP, &QRadioButton::clicked, this, &TMendoForm::radEgyediFTPClick);
    connect(btnCheckFTP, &QPushButton::clicked, this, [this] { RunExclusive([this] { btnCheckFTPClick(); }); });
}

bool TMendoForm::eventFilter(QObject* watched, QEvent* event)
{
    // A release on the logo is consumed here and handled as Image1Click.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1Click();
        return true;
    }
    // The columns follow the grid's own size, which the layout sets after the window's.
    if (watched == gridDb && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

// Settings are read before the databases are loaded. The FTP edits are then enabled according to
// whichever FTP radio button is checked at that point.
void TMendoForm::FormCreate()
{
    ExchangeSettings(SettingsExchange::Read);
    LoadDatabases();
    EnableFtpEdits(radEgyediFTP->isChecked());
    // The scroll bar is kept on, so the width left for the columns does not change as rows come
    // and go.
    gridDb->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FitGridColumns(*gridDb);
}

void TMendoForm::FormResize()
{
    gridDb->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FitGridColumns(*gridDb);
}

void TMendoForm::FormClose()
{
    // Runs only once: later calls return at once.
    if (closed_)
        return;
    closed_ = true;
    // Other programs that hold the file hold the close up once, not once per key.
    const win::FileUpdate::Deadline deadline = win::FileUpdate::DefaultDeadline();
    // Both writes are tried, sharing one deadline. The settings error takes precedence, and the
    // marks' error is reported only if the settings were written.
    std::error_code failure = ExchangeSettings(SettingsExchange::Write, deadline);
    if (const std::error_code marks = SaveSelections(deadline); !failure)
        failure = marks;
    if (failure)
        TellSettingsNotSaved(failure);
    // The databases are closed only after the settings and selections have been saved.
    CloseDatabases();
    // Only our own private folder is touched, and it is not made just to look into it.
    std::string folder;
    if (!BinaryResource().ExistingTempPath(folder))
        return;
    std::error_code ec;
    const std::filesystem::path checker = std::filesystem::path(folder) / kCheckerFileName;
    // symlink_status checks the entry itself without following a link, so the remove deletes a
    // link rather than whatever it points to. The error_code overloads keep a failure here from
    // throwing during close.
    if (std::filesystem::exists(std::filesystem::symlink_status(checker, ec)))
        std::filesystem::remove(checker, ec);
}

void TMendoForm::closeEvent(QCloseEvent* event)
{
    // The running operation still uses the databases' rows: the window closes when it is done.
    if (busy_) {
        // Remembered, so RunExclusive can close the window once the operation ends.
        closeAsked_ = true;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMendoForm::RunExclusive(const std::function<void()>& operation)
{
    // Returns false without running anything while another operation is in progress.
    if (busy_)
        return false;
    // A request to end the program waits for the operation and the close it keeps meanwhile.
    const TApplication::EndHold hold;
    busy_ = true;
    // The report list and the progress bar stay live; everything that acts on the rows waits.
    QWidget* const disturbing[] = {GroupBox1, grpDb, Panel6};
    for (QWidget* widget : disturbing)
        widget->setEnabled(false);
    gridMenu->setEnabled(false);
    // Undoes the disabling and clears busy_ on both the normal path and the exception path. It
    // runs before the exception is rethrown.
    auto finish = [&] {
        for (QWidget* widget : disturbing)
            widget->setEnabled(true);
        gridMenu->setEnabled(true);
        busy_ = false;
        if (closeAsked_) {
            closeAsked_ = false;
            // Queued, so close runs only after this call stack has unwound, when busy_ is already
            // false and closeEvent lets it through.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    };
    try {
        operation();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return true;
}

std::string TMendoForm::CheckerFolder()
{
    std::string folder;
    // A folder that cannot be used is still named, so the check can say which one it was.
    return BinaryResource().TempPath(folder) ? folder : BinaryResource::TempFolderName();
}

void TMendoForm::Report(ReportFlag flag, const std::string& text)
{
    std::string shown = text;
    // A leading marker in the text overrides the flag passed in. For example, "-Hiba" is shown as
    // "Hiba" with the error icon, and "+Kész" as "Kész" with the success icon.
    if (!shown.empty() && shown.front() == '-') {
        flag = ReportFlag::Error;
        shown.erase(0, 1);
    } else if (!shown.empty() && shown.front() == '+') {
        flag = ReportFlag::Success;
        shown.erase(0, 1);
    }
    // Removes every CRLF pair, so "a\r\nb" becomes "ab". A lone \n is kept.
    for (size_t at; (at = shown.find("\r\n")) != std::string::npos;)
        shown.erase(at, 2);
    auto* item = new QTreeWidgetItem(lvJelentes, QStringList{QString::fromStdString(shown)});
    // Any flag other than Success gets the error icon.
    item->setIcon(0, flag == ReportFlag::Success ? MendoIcons::Success() : MendoIcons::Error());
    // Keeps the newest line in view.
    lvJelentes->scrollToItem(item);
}
