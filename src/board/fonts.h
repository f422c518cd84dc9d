#pragma once

// The design asks for Windows faces. Map each to Debian faces explicitly, a
// Latin face first and a bold Arabic face after it, so Arabic is shaped with a
// face made for it instead of whatever fallback fontconfig picks.
void installFontSubstitutions();
