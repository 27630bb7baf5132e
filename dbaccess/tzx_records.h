#pragma once
// The records of the system database as the runtime's record read delivers them: little-endian
// 32-bit integers and NUL-terminated code page 1250 texts in fixed arrays (the NUL counted).
#include "platform/rdm/format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr int kAdatbazisRecord = 10005;
constexpr long kAdatbazisCegkodKey = 5008;
constexpr int kDbSlotRecord = 10012;
constexpr int kCeg2Record = 10015;
constexpr long kCeg2CegkodKey = 15006;

struct adatbazis_rec {
    std::int32_t rogzitette;
    std::int32_t rogzitesdatum;  // YYYYMMDD, 0 = none
    std::int32_t rogzitesido;
    std::int32_t modositotta;
    std::int32_t modositasdatum;  // YYYYMMDD, 0 = none
    std::int32_t modositasido;
    std::int32_t modulkod;
    std::int32_t adatbaziskod;
    std::int32_t cegkod;
    std::int32_t defaultjogkod;
    std::int32_t workstatus;  // -1: the selectors skip the database
    char adatbazisnev[31];
    char eleresiut[79];  // below the database directory, ending with the database's file stem
};
static_assert(sizeof(adatbazis_rec) == 156);
static_assert(offsetof(adatbazis_rec, modulkod) == 24);
static_assert(offsetof(adatbazis_rec, cegkod) == 32);
static_assert(offsetof(adatbazis_rec, workstatus) == 40);
static_assert(offsetof(adatbazis_rec, adatbazisnev) == 44);
static_assert(offsetof(adatbazis_rec, eleresiut) == 75);

struct ceg2_rec {
    std::int32_t rogzitette;
    std::int32_t rogzitesdatum;
    std::int32_t rogzitesido;
    std::int32_t modositotta;
    std::int32_t modositasdatum;
    std::int32_t modositasido;
    std::int32_t cegkod;
    std::int32_t bankkod;
    char tbszam[16];
    char adoszam[16];
    char bankszamla[31];
    char csekkszamla[31];
    char cegnev[31];
    char iranyitoszam[11];
    char varos[31];
    char utca[31];
    char euadoszam[31];
    char csopadoszam[31];
    char hosszunev[61];
    char orszag[31];
    char orszagkod[3];
    char jovedekiszam[31];
    char mukodesieng[31];
    char mukodesinyilv[31];
    char tiltakozom1[31];
    char tiltakozom2[31];
    char tiltakozom3[31];
};
static_assert(sizeof(ceg2_rec) == 576);
static_assert(offsetof(ceg2_rec, cegkod) == 24);
static_assert(offsetof(ceg2_rec, tbszam) == 32);
static_assert(offsetof(ceg2_rec, adoszam) == 48);
static_assert(offsetof(ceg2_rec, bankszamla) == 64);
static_assert(offsetof(ceg2_rec, csekkszamla) == 95);
static_assert(offsetof(ceg2_rec, cegnev) == 126);
static_assert(offsetof(ceg2_rec, iranyitoszam) == 157);
static_assert(offsetof(ceg2_rec, varos) == 168);
static_assert(offsetof(ceg2_rec, utca) == 199);
static_assert(offsetof(ceg2_rec, euadoszam) == 230);
static_assert(offsetof(ceg2_rec, csopadoszam) == 261);
static_assert(offsetof(ceg2_rec, hosszunev) == 292);
static_assert(offsetof(ceg2_rec, orszag) == 353);
static_assert(offsetof(ceg2_rec, orszagkod) == 384);
static_assert(offsetof(ceg2_rec, jovedekiszam) == 387);
static_assert(offsetof(ceg2_rec, mukodesieng) == 418);
static_assert(offsetof(ceg2_rec, mukodesinyilv) == 449);
static_assert(offsetof(ceg2_rec, tiltakozom1) == 480);
static_assert(offsetof(ceg2_rec, tiltakozom2) == 511);
static_assert(offsetof(ceg2_rec, tiltakozom3) == 542);

// Read into a 20-byte buffer of which these 16 bytes are used.
struct DbSlotRecord {
    std::int32_t modulkod;
    std::int32_t adatbaziskod;
    std::int32_t slot;  // 0 to 15
    std::int32_t value;
};
static_assert(sizeof(DbSlotRecord) == 16);
static_assert(offsetof(DbSlotRecord, value) == 12);

// The text of a fixed array: up to its NUL, or the whole array when a damaged record has none.
template <std::size_t N>
std::string RecordText(const char (&field)[N])
{
    const void* nul = std::memchr(field, 0, N);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : N);
}

// A record buffer with room for the largest record the format allows, so that a dictionary whose
// record is larger than our layout cannot overrun it; the layout is read from its start.
class RecordBuffer {
public:
    RecordBuffer() : bytes_(rdm::format::kMaxRecordSize, 0) {}
    void* data() { return bytes_.data(); }
    template <class Record>
    Record As() const
    {
        Record record;
        std::memcpy(&record, bytes_.data(), sizeof record);
        return record;
    }

private:
    std::vector<unsigned char> bytes_;
};
