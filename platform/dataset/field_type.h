#pragma once

// ftLargeint: a 64-bit integer, for sizes of files.
enum TFieldType { ftString, ftInteger, ftDateTime, ftBoolean, ftLargeint };

// fkData fields hold stored values; fkCalculated fields are filled by the dataset's calculated-fields
// hook each time a row is fetched.
enum TFieldKind { fkData, fkCalculated };
