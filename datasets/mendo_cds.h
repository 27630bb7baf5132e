#pragma once
// The in-memory datasets of the system database's companies and databases, with the records' field
// names and Hungarian display labels. Construct, CreateDataSet, then SetupFields; AssignRecord copies
// a record into the row being appended (texts from code page 1250 into UTF-8).
#include "dbaccess/tzx_records.h"
#include "platform/dataset/client_dataset.h"

class TTZXAdatbazisCDS : public TClientDataSet {
public:
    TTZXAdatbazisCDS();
    void DefineFields();
    void SetupFields();
    void AssignRecord(const adatbazis_rec& rec);

    TField* rogzitette = nullptr;
    TField* rogzitesdatum = nullptr;
    TField* rogzitesido = nullptr;
    TField* modositotta = nullptr;
    TField* modositasdatum = nullptr;
    TField* modositasido = nullptr;
    TField* modulkod = nullptr;
    TField* adatbaziskod = nullptr;
    TField* cegkod = nullptr;
    TField* defaultjogkod = nullptr;
    TField* workstatus = nullptr;
    TField* adatbazisnev = nullptr;
    TField* eleresiut = nullptr;
};

class TTZXCeg2CDS : public TClientDataSet {
public:
    TTZXCeg2CDS();
    void DefineFields();
    void SetupFields();
    void AssignRecord(const ceg2_rec& rec);

    TField* rogzitette = nullptr;
    TField* rogzitesdatum = nullptr;
    TField* rogzitesido = nullptr;
    TField* modositotta = nullptr;
    TField* modositasdatum = nullptr;
    TField* modositasido = nullptr;
    TField* cegkod = nullptr;
    TField* bankkod = nullptr;
    TField* tbszam = nullptr;
    TField* adoszam = nullptr;
    TField* bankszamla = nullptr;
    TField* csekkszamla = nullptr;
    TField* cegnev = nullptr;
    TField* iranyitoszam = nullptr;
    TField* varos = nullptr;
    TField* utca = nullptr;
    TField* euadoszam = nullptr;
    TField* csopadoszam = nullptr;
    TField* hosszunev = nullptr;
    TField* orszag = nullptr;
    TField* orszagkod = nullptr;
    TField* jovedekiszam = nullptr;
    TField* mukodesieng = nullptr;
    TField* mukodesinyilv = nullptr;
    TField* tiltakozom1 = nullptr;
    TField* tiltakozom2 = nullptr;
    TField* tiltakozom3 = nullptr;
};
