#pragma once

#include <QString>

namespace results {

// What a step that writes did, in words for the pupil when it failed.
struct Outcome
{
    bool ok = false;
    QString message;
};

} // namespace results
