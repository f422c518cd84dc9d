#pragma once

// Qt's own Arabic texts, so that the standard buttons of every message box
// read "نعم", "لا" and "موافق".

class QCoreApplication;

// Installs the translation of Qt's own texts from Qt's translations folder.
// Returns false, and leaves the buttons in English, where the Arabic
// translation is not installed.
bool installArabicTranslations(QCoreApplication &app);
