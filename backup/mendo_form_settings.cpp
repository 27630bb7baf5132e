// The program's own settings file: folders, FTP settings, flags and the remembered marks.
#include "backup/mendo_form.h"

#include "backup/mark_list.h"
#include "platform/dataset/client_dataset.h"
#include "platform/qtui/application.h"
#include "platform/win/ini_file.h"
#include "platform/win/profile.h"
#include "platform/win/protect.h"
#include "platform/win/write_error_text.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

#include <iostream>

namespace {

constexpr const char* kSection = "parameter";

// Keys written into the settings file until one deadline; the cause of the first that failed is kept.
class SettingsWriter {
public:
    SettingsWriter(std::string file, win::FileUpdate::Deadline deadline) : file_(std::move(file)), deadline_(deadline)
    {
    }

    void Write(const char* key, const std::string& value)
    {
        std::error_code why;
        if (!win::WritePrivateProfileString(kSection, key, value.c_str(), file_, deadline_, why) && !failure_)
            failure_ = why ? why : std::make_error_code(std::errc::io_error);
    }
    std::error_code Failure() const { return failure_; }

private:
    std::string file_;
    win::FileUpdate::Deadline deadline_;
    std::error_code failure_;
};

}  // namespace

std::error_code TMendoForm::ExchangeSettings(SettingsExchange mode, win::FileUpdate::Deadline deadline)
{
    win::IniFile ini(SettingsFile());
    struct TextKey {
        const char* key;
        QLineEdit* edit;
    };
    struct FlagKey {
        const char* key;
        QAbstractButton* box;
    };
    const TextKey texts[] = {
        {"db_path", edDbPath}, {"backup_path", edSavePath}, {"ftpurl", edFTPPath}, {"ftpusr", edFTPUser}};
    const FlagKey flags[] = {
        {"ftppassive", chkPassiveFTP}, {"autosave", chkAutoSave}, {"logsave", chkLogSave}, {"sajat_ftp", radEgyediFTP}};
    if (mode == SettingsExchange::Read) {
        for (const TextKey& t : texts)
            t.edit->setText(QString::fromStdString(ini.ReadString(kSection, t.key, "")));
        // The password is kept protected; a value we cannot open is an old clear-text one.
        const std::string stored = ini.ReadString(kSection, "ftppwd", "");
        edFTPPwd->setText(QString::fromStdString(win::UnprotectSecret(stored).value_or(stored)));
        for (const FlagKey& f : flags) {
            if (ini.ReadInteger(kSection, f.key, 0) != 0)
                f.box->setChecked(true);
        }
    } else if (mode == SettingsExchange::Write) {
        // Each key on its own: one that cannot be written does not keep the others from the file.
        SettingsWriter writer(SettingsFile(), deadline);
        for (const TextKey& t : texts)
            writer.Write(t.key, t.edit->text().toStdString());
        // A password whose protection fails keeps its old value, never written in clear; nothing is
        // said, as the file itself could be written.
        try {
            const std::string password = edFTPPwd->text().toStdString();
            const std::string stored = password.empty() ? "" : win::ProtectSecret(password);
            writer.Write("ftppwd", stored);
        } catch (const std::exception&) {
        }
        for (const FlagKey& f : flags)
            writer.Write(f.key, f.box->isChecked() ? "1" : "0");
        return writer.Failure();
    }
    return {};
}

void TMendoForm::LoadSelections()
{
    win::IniFile ini(SettingsFile());
    const std::string checkText = ini.ReadString(kSection, "checkdb", "");
    const std::string saveText = ini.ReadString(kSection, "savedb", "");

    dbData->DisableControls();
    ForEachShownRow([this] {
        dbData->Edit();
        dbData->FieldByName("check")->SetAsBoolean(false);
        dbData->FieldByName("save")->SetAsBoolean(false);
        dbData->Post();
    });
    ReadMarkList(checkText, checkIds);
    ReadMarkList(saveText, saveIds);
    dbData->EnableControls();
}

void TMendoForm::ReadMarkList(const std::string& text, std::set<int>& ids)
{
    ids.clear();
    const TBookmark mark = dbData->RecordCount() > 0 ? dbData->GetBookmark() : TBookmark{};
    for (const MarkKey& key : ParseMarkList(text)) {
        if (dbData->FindKey({key.ceg, key.tipus, key.kod}))
            ids.insert(dbData->FieldByName("id")->AsInteger());
    }
    if (dbData->BookmarkValid(mark))
        dbData->GotoBookmark(mark);
    else
        dbData->First();
}

std::string TMendoForm::MakeMarkList(const char* fieldName)
{
    std::vector<MarkKey> keys;
    ForEachShownRow([&] {
        if (dbData->FieldByName(fieldName)->AsBoolean())
            keys.push_back({dbData->FieldByName("ceg")->AsInteger(), dbData->FieldByName("tipus")->AsInteger(),
                            dbData->FieldByName("kod")->AsInteger()});
    });
    return FormatMarkList(keys);
}

std::error_code TMendoForm::SaveSelections(win::FileUpdate::Deadline deadline)
{
    // No list was loaded (the last load failed): the stored marks stay as they are.
    if (totalRows == 0)
        return {};
    const std::string checkList = MakeMarkList("check");
    const std::string saveList = MakeMarkList("save");
    SettingsWriter writer(SettingsFile(), deadline);
    writer.Write("checkdb", checkList);
    writer.Write("savedb", saveList);
    return writer.Failure();
}

void TMendoForm::TellSettingsNotSaved(std::error_code why)
{
    const std::string text = "A beállítások nem menthetők.\n" + SettingsFile() + ": " + win::WriteErrorText(why);
    // After a request to end no one may be there to answer a box.
    if (TApplication::EndRequested()) {
        std::cerr << text << std::endl;
        return;
    }
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    // The path is a file name, never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
