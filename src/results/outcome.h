#pragma once

#include "recordfile.h"

#include <QString>

namespace results {

// What a step that writes did, in words for the pupil when it failed.
struct Outcome
{
    bool ok = false;
    QString message;
    record::RecordError error = {}; // when it was the record that failed, or is not there yet
};

} // namespace results
