// The settings file beside the program: folders, FTP settings, flags and the remembered marks.
#include "backup/mendo_form.h"

#include "platform/dataset/client_dataset.h"
#include "platform/win/ini_file.h"
#include "platform/win/protect.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <charconv>
#include <cstdio>

namespace {

constexpr const char* kSection = "parameter";

// Splits as the class library's delimited text does: commas and blanks separate, and a trailing
// comma gives one empty entry.
std::vector<std::string> SplitMarkEntries(const std::string& text)
{
    std::vector<std::string> entries;
    if (text.empty())
        return entries;
    std::string entry;
    for (char c : text) {
        if (c == ',' || c == ' ') {
            entries.push_back(entry);
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    entries.push_back(entry);
    return entries;
}

bool ToInt(const std::string& text, int& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

void TMendoForm::ExchangeSettings(int mode)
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
    if (mode == 1) {
        for (const TextKey& t : texts)
            t.edit->setText(QString::fromStdString(ini.ReadString(kSection, t.key, "")));
        // The password is kept protected; a value we cannot open is an old clear-text one.
        const std::string stored = ini.ReadString(kSection, "ftppwd", "");
        edFTPPwd->setText(QString::fromStdString(win::UnprotectSecret(stored).value_or(stored)));
        for (const FlagKey& f : flags) {
            if (ini.ReadInteger(kSection, f.key, 0) != 0)
                f.box->setChecked(true);
        }
    } else if (mode == 2) {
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
    std::vector<std::string> entries = SplitMarkEntries(text);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t colon; (colon = it->find(':', start)) != std::string::npos; start = colon + 1)
            parts.push_back(it->substr(start, colon - start));
        parts.push_back(it->substr(start));
        int ceg, tipus, kod;
        if (parts.size() != 3 || !ToInt(parts[0], ceg) || !ToInt(parts[1], tipus) || !ToInt(parts[2], kod))
            continue;
        if (dbData->FindKey({ceg, tipus, kod}))
            ids.insert(dbData->FieldByName("id")->AsInteger());
    }
    if (dbData->BookmarkValid(mark))
        dbData->GotoBookmark(mark);
    else
        dbData->First();
}

std::string TMendoForm::MakeMarkList(const char* fieldName)
{
    std::string list;
    ForEachShownRow([&] {
        if (dbData->FieldByName(fieldName)->AsBoolean()) {
            char entry[48];
            std::snprintf(entry, sizeof entry, "%03d:%02d:%03d,", dbData->FieldByName("ceg")->AsInteger(),
                          dbData->FieldByName("tipus")->AsInteger(), dbData->FieldByName("kod")->AsInteger());
            list += entry;
        }
    });
    if (!list.empty())
        list.pop_back();
    return list;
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
