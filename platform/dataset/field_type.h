#pragma once

enum TFieldType { ftString, ftInteger, ftDateTime, ftBoolean };

// fkData fields hold stored values; fkCalculated fields are filled by the dataset's calculated-fields
// hook each time a row is fetched.
enum TFieldKind { fkData, fkCalculated };
