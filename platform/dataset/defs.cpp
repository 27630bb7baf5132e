/*
 * Appends field and index definitions to their lists and looks index definitions up by name,
 * handing back references or pointers to the stored elements.
 */
#include "platform/dataset/field_defs.h"
#include "platform/dataset/index_defs.h"
#include "platform/dataset/storage.h"

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required)
{
    // The deque keeps references returned earlier valid as more definitions are appended.
    return defs_.emplace_back(TFieldDef{name, type, size, required});
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options)
{
    return defs_.emplace_back(TIndexDef{name, fields, options});
}

const TIndexDef* TIndexDefs::Find(const std::string& name) const
{
    // Returns the first definition whose name matches under win::SameTextAscii, and nullptr when
    // none does.
    for (const TIndexDef& def : defs_)
        if (win::SameTextAscii(def.Name, name))
            return &def;
    return nullptr;
}
