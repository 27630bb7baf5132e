// The program's own settings file: folders, FTP settings, flags and the remembered marks.
#include "backup/mendo_form.h"

#include "backup/mark_list.h"
#include "platform/dataset/client_dataset.h"
#include "platform/win/ini_file.h"
#include "platform/win/protect.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

constexpr const char* kSection = "parameter";

}  // namespace

void TMendoForm::ExchangeSettings(SettingsExchange mode)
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
        // Each key on its own: one that cannot be written (the password's protection may fail)
        // does not keep the others from the file. Nothing is reported; the window still closes.
        auto write = [](const std::function<void()>& writeKey) {
            try {
                writeKey();
            } catch (const std::exception&) {
            }
        };
        for (const TextKey& t : texts)
            write([&] { ini.WriteString(kSection, t.key, t.edit->text().toStdString()); });
        write([&] {
            const std::string password = edFTPPwd->text().toStdString();
            ini.WriteString(kSection, "ftppwd", password.empty() ? "" : win::ProtectSecret(password));
        });
        for (const FlagKey& f : flags)
            write([&] { ini.WriteInteger(kSection, f.key, f.box->isChecked() ? 1 : 0); });
    }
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

void TMendoForm::SaveSelections()
{
    // No list was loaded (the last load failed): the stored marks stay as they are.
    if (totalRows == 0)
        return;
    const std::string checkList = MakeMarkList("check");
    const std::string saveList = MakeMarkList("save");
    try {
        win::IniFile ini(SettingsFile());
        ini.WriteString(kSection, "checkdb", checkList);
        ini.WriteString(kSection, "savedb", saveList);
    } catch (const std::exception&) {
        // Not written when the file cannot be; the window still closes.
    }
}
