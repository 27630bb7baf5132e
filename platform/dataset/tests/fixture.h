/*
 * Helpers that build the grid dataset, fill it with rows and read back which rows are visible;
 * MakeGrid must run first, since AddRows inserts into the created dataset.
 */
#pragma once
// A dataset shaped like the backup window's grid: fields created by code, one calculated, ordered by
// "ceg;tipus;kod".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/client_dataset.h"

inline TField* AddField(TClientDataSet& ds, const std::string& name, TFieldType type, int size = 0,
                        TFieldKind kind = fkData)
{
    auto field = std::make_unique<TField>(type, kind);
    field->SetFieldName(name);
    // The component name is the dataset's name, an underscore and the field name, e.g.
    // "dbData_size" after MakeGrid.
    field->SetName(ds.Name() + "_" + name);
    if (type == ftString)
        field->SetSize(size);
    return ds.Fields().Add(std::move(field));
}

struct GridRow {
    int ceg, tipus, kod;
    std::optional<int> size;
    std::string nev;
};

inline void MakeGrid(TClientDataSet& ds)
{
    ds.SetName("dbData");
    AddField(ds, "nev", ftString, 49);
    AddField(ds, "tipus", ftInteger);
    AddField(ds, "tipusnev", ftString, 29, fkCalculated);
    AddField(ds, "kod", ftInteger);
    AddField(ds, "ceg", ftInteger);
    AddField(ds, "id", ftInteger);
    AddField(ds, "size", ftInteger)->SetDisplayFormat("0, KB");
    AddField(ds, "check", ftBoolean);
    AddField(ds, "checked", ftBoolean)->SetDisplayValues(";");
    ds.CreateDataSet();
    // The index is set after CreateDataSet, on the created dataset, and gives the ceg, tipus, kod
    // row order that the tests expect.
    ds.SetIndexFieldNames("ceg;tipus;kod");
}

inline void AddRows(TClientDataSet& ds, const std::vector<GridRow>& rows)
{
    for (const GridRow& r : rows) {
        ds.Insert();
        ds.FieldByName("ceg")->SetAsInteger(r.ceg);
        ds.FieldByName("tipus")->SetAsInteger(r.tipus);
        ds.FieldByName("kod")->SetAsInteger(r.kod);
        // For example 7, 2, 2 gives 7202; ids stay distinct only while tipus is below 10 and kod
        // below 100.
        ds.FieldByName("id")->SetAsInteger(r.ceg * 1000 + r.tipus * 100 + r.kod);
        // A row without a size leaves the field null, which the filter tests rely on.
        if (r.size)
            ds.FieldByName("size")->SetAsInteger(*r.size);
        ds.FieldByName("nev")->SetAsString(r.nev);
        ds.Post();
    }
}

// The ids of the visible rows, walking the cursor from the first.
inline std::vector<int> VisibleIds(TClientDataSet& ds)
{
    std::vector<int> ids;
    // Leaves the cursor at Eof.
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.FieldByName("id")->AsInteger());
    return ids;
}
