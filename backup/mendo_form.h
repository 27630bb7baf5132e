#pragma once
// The backup program's main window: lists the installation's databases, checks them with the
// checker, saves them into ZIP archives and uploads an archive by FTP. Every outcome is a line of
// the report list.
#include "backup/archive_name.h"
#include "platform/win/atomic_file.h"

#include <QDate>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QWidget;

class FtpClient;
class TClientDataSet;
class TDataSource;
class TDBGrid;
class TDBLookupComboBox;
class TTZXCeg2CDS;
class TZVSession;
class TZXFelugyelet;
struct TGridCanvas;

class TMendoForm : public QMainWindow {
    Q_OBJECT
public:
    // settingsFile: the program's own INI file (settings in "parameter", the installation's in "install").
    explicit TMendoForm(QWidget* owner, std::string settingsFile);
    ~TMendoForm() override;

    // The report list's two kinds of line.
    enum class ReportFlag : int { Success = 0, Error = 1 };
    // Which way the settings file and the controls exchange their values.
    enum class SettingsExchange : int { Read = 1, Write = 2 };
    // The four marks of a row: the two the user sets and the two results of this run.
    enum class MarkKind : int { Check = 1, Save = 2, Checked = 3, Saved = 4 };
    // The items of the grid's popup menu, by their tags.
    enum class GridMenuItem : int { Check = 0, Save = 1, Upload = 2 };

    // --- start-up, layout, report list
    void FormCreate();
    void FormResize();
    void FormClose();
    void Report(ReportFlag flag, const std::string& text);

    // --- database list
    void btnLoadClick();
    void LoadDatabases();
    bool OpenDatabases();
    void CloseDatabases();
    void FillGrid();
    void ComputeSizes();
    void ApplyFilter(bool byCompany, bool existingOnly);
    void UpdateCounts();
    void GridCalcFields(TClientDataSet& dataSet);
    void chkCsakCegClick();
    void cbCegClick();

    // --- settings file and remembered marks
    // A write waits for the file's other writers until the deadline at most and gives the cause of
    // the first key that could not be written (none when all were); a close gives one deadline to
    // all its writes.
    std::error_code ExchangeSettings(SettingsExchange mode,
                                     win::FileUpdate::Deadline deadline = win::FileUpdate::DefaultDeadline());
    void LoadSelections();
    std::error_code SaveSelections(win::FileUpdate::Deadline deadline = win::FileUpdate::DefaultDeadline());

    // --- marks, counters, smaller handlers
    void UpdateMarkCounters();
    void ResetMarks(MarkKind kind, bool on);
    void gridDbCellClick();
    void gridDbDrawColumnCell(TGridCanvas& canvas, const QRect& rect, int column);
    void chkMindCheckClick(QCheckBox* sender);
    void GridMenuClick(GridMenuItem tag);
    void btnDbPathClick(QWidget* sender);
    void SpeedButton3Click();
    void Image1Click();

    // --- consistency check
    void btnCheckClick();
    bool CheckDatabase();
    void CheckSelected();

    // --- saving
    void btnSaveClick();
    void SaveSelected();
    bool SaveDatabase(std::string* archivePath = nullptr, std::int64_t* archiveSize = nullptr);
    // On failure failedFile is the database file that failed the archive, empty when none did.
    bool BuildArchive(const std::string& dbDirectory, const std::string& dbFolder, const std::string& saveFolder,
                      int module, int database, int company, ArchiveScheme scheme, std::string& archivePath,
                      std::int64_t& archiveSize, std::string& failedFile);
    void MakeArchiveName(ArchiveScheme scheme, std::string& name, int module, int database, int company,
                         int installNumber) const;
    void EstimateSaveSize();
    void btnCheckSizeClick();

    // --- FTP
    void SetupFtp(std::string& remoteFolder);
    void UploadArchive();
    void TestFtp();
    void EnableFtpEdits(bool on);
    void radEgyediFTPClick();
    void btnUploadClick();
    void btnCheckFTPClick();
    void IdFTPWorkBegin();
    void IdFTPWork(std::int64_t done);
    void IdFTPWorkEnd();

    // The day the archive names carry; tests set their own.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // --- state (names as the rest of the program uses them)
    std::string dbUserId;
    std::string dbPath;
    int installNumber = 0;
    std::set<int> checkIds, saveIds;
    int totalRows = 0;
    // Bytes per step of ProgressBar during a transfer (its maximum is an int).
    std::int64_t progressUnit = 1;
    QMenu* gridMenu = nullptr;

    // Freed in the reverse of this order: the load objects (holder, session, company dataset, its
    // clone, its source), then the grid's source and dataset, then the FTP client.
    std::unique_ptr<FtpClient> ftp;
    std::unique_ptr<TClientDataSet> dbData;
    std::unique_ptr<TDataSource> dbSource;
    std::unique_ptr<TDataSource> cegSource;
    std::unique_ptr<TClientDataSet> cegClone;
    std::unique_ptr<TTZXCeg2CDS> cegData;
    std::unique_ptr<TZVSession> session;
    std::unique_ptr<TZXFelugyelet> felugyelet;

    // --- controls
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Image1 = nullptr;
    QAction* mnuSugo = nullptr;
    QAction* mnuKilep = nullptr;
    QLabel* labCompany = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnUpload = nullptr;
    QGroupBox* grpDb = nullptr;
    TDBLookupComboBox* cbCeg = nullptr;
    QCheckBox* chkCsakCeg = nullptr;
    QCheckBox* chkCsakLetezo = nullptr;
    QCheckBox* chkMindCheck = nullptr;
    QCheckBox* chkMindSave = nullptr;
    TDBGrid* gridDb = nullptr;
    QLabel* labCegCount = nullptr;
    QLabel* labDbCount = nullptr;
    QLabel* labCheckCount = nullptr;
    QLabel* labSaveCount = nullptr;
    QWidget* Panel6 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QLineEdit* edDbPath = nullptr;
    QToolButton* btnDbPath = nullptr;
    QLineEdit* edSavePath = nullptr;
    QToolButton* btnSavePath = nullptr;
    QCheckBox* chkAutoSave = nullptr;
    QCheckBox* chkLogSave = nullptr;
    QComboBox* cbNevMod = nullptr;
    QPushButton* btnCheckSize = nullptr;
    QLabel* txtSize = nullptr;
    QLabel* txtKbSize = nullptr;
    QRadioButton* radEgyediFTP = nullptr;
    QRadioButton* radGyariFTP = nullptr;
    QLineEdit* edFTPPath = nullptr;
    QLineEdit* edFTPUser = nullptr;
    QLineEdit* edFTPPwd = nullptr;
    QCheckBox* chkPassiveFTP = nullptr;
    QPushButton* btnCheckFTP = nullptr;
    QGroupBox* grpJelentes = nullptr;
    QTreeWidget* lvJelentes = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QLabel* labCopyright = nullptr;

    // The check, a save, an upload and the FTP connection test let waiting events run while they
    // work. Run through this, the actions that would disturb one (loading, marking, filtering,
    // another operation) are disabled and a call that comes all the same is refused (false); a close
    // asked for meanwhile waits for the operation's end, which a request to end brings about at the
    // operation's next safe point.
    bool RunExclusive(const std::function<void()>& operation);
    bool Busy() const { return busy_; }

    // The installation's settings file; tests point it elsewhere.
    const std::string& SettingsFile() const { return settingsFile_; }
    // The folder the checker is written to and run from (made when missing; only used while private).
    static std::string CheckerFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Ended: a signal ended the checker on this row; NotRun: the checker cannot run at all.
    enum class CheckResult { Sound, Damaged, Ended, NotRun };
    CheckResult CheckRow();

    void CreateControls();
    void CreateLoadObjects();
    void CreateGridDataSet();
    void CreateGridMenu();
    void ConnectHandlers();

    // Walks the rows that the grid shows with the controls disabled, then returns to the row the
    // cursor was on (or the first). The visitor gets nothing: the dataset's current row is the one.
    void ForEachShownRow(const std::function<void()>& visit);
    void RefreshCurrentRow();
    // Says once that the settings file could not be written, and why: in a box, or on standard
    // error when the close came from a request to end.
    void TellSettingsNotSaved(std::error_code why);
    std::string MakeMarkList(const char* fieldName);
    void ReadMarkList(const std::string& text, std::set<int>& ids);

    std::string settingsFile_;
    bool closed_ = false;
    bool busy_ = false;
    bool closeAsked_ = false;
};
