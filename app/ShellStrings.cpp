/*
 * Holds the shell's user-visible strings in English and passes each one through Qt's translator
 * under the "Shell" context when it is asked for. Command prompts and tool tips come from one
 * table searched by command id; the other texts are fixed. QT_TRANSLATE_NOOP only marks the
 * table's literals for extraction, so translation happens in Tr at lookup time and follows
 * whatever translator is installed then.
 */
#include "app/ShellStrings.h"

#include <QCoreApplication>

#include "platform/Resource.h"

namespace {

// Must equal the literal "Shell" in every QT_TRANSLATE_NOOP below, or the strings would be
// extracted under one context and looked up under another.
constexpr const char* kContext = "Shell"; // the context of the string tables in translations/

QString Tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

// Each command's string: the prompt, then the tool tip (null where there is none).
struct CommandString {
    int id;
    const char* prompt;
    const char* toolTip;
};

// Order does not matter: Find scans in order and returns the first entry with the id, so a
// duplicate id would hide the later entry.
constexpr CommandString kCommandStrings[] = {
    {ID_FLASH_ERROR, QT_TRANSLATE_NOOP("Shell", "Flash on error occurs"),
     QT_TRANSLATE_NOOP("Shell", "Flash Error")},
    {ID_FLASH_NORMAL, QT_TRANSLATE_NOOP("Shell", "Flash on normal mode"),
     QT_TRANSLATE_NOOP("Shell", "Flash normal")},
    {ID_PROTECTION, QT_TRANSLATE_NOOP("Shell", "Starts or stops the protection mode"),
     QT_TRANSLATE_NOOP("Shell", "Protection mode")},
    {ID_PORT_COM1, QT_TRANSLATE_NOOP("Shell", "Select COM1 port"),
     QT_TRANSLATE_NOOP("Shell", "Select COM1")},
    {ID_PORT_COM2, QT_TRANSLATE_NOOP("Shell", "Select COM2 port"),
     QT_TRANSLATE_NOOP("Shell", "Select COM2")},
    {ID_PORT_DEVICES, QT_TRANSLATE_NOOP("Shell", "Choose the serial device for COM1 and COM2"),
     nullptr},
    {ID_BAUD_9600, QT_TRANSLATE_NOOP("Shell", "Set Baud rate to 9600 bps"),
     QT_TRANSLATE_NOOP("Shell", "9600 bps")},
    {ID_BAUD_2400, QT_TRANSLATE_NOOP("Shell", "Set Baud rate to 2400 bps"),
     QT_TRANSLATE_NOOP("Shell", "2400 bps")},
    {ID_BAUD_1200, QT_TRANSLATE_NOOP("Shell", "Set Baud rate to 1200 bps"),
     QT_TRANSLATE_NOOP("Shell", "1200 bps")},
    {ID_FILE_OPEN, QT_TRANSLATE_NOOP("Shell", "Opens an existing document"),
     QT_TRANSLATE_NOOP("Shell", "Open")},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("Shell", "Quits the application; prompts to save documents"),
     nullptr},
    {ID_APP_ABOUT, QT_TRANSLATE_NOOP("Shell", "displays the program information and copyright"),
     QT_TRANSLATE_NOOP("Shell", "about")},
};

// Returns null for a command with no entry, e.g. ID_FILE_NEW.
const CommandString* Find(int id) {
    for (const CommandString& s : kCommandStrings) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

} // namespace

namespace ShellStrings {

QString IdleText() {
    return Tr("Ready");
}

QString FrameTitle() {
    return Tr("<KX64/128> Vennix English Ver 3.2");
}

QString UntitledName() {
    return Tr("Untitled");
}

QString OpenCaption() {
    return Tr("Open");
}

// The two filters are joined with ";;", the separator between file-dialog filter entries, and each
// one is translated on its own.
QString OpenFilters() {
    return Tr("s2 Files (*.s2)") + QStringLiteral(";;") + Tr("All Files (*)");
}

// An id without an entry gives an empty string, so its action has no status prompt.
QString Prompt(int id) {
    const CommandString* s = Find(id);
    return s ? Tr(s->prompt) : QString();
}

// Empty both for unknown ids and for entries whose tool tip is null, such as ID_PORT_DEVICES and
// ID_APP_EXIT.
QString ToolTip(int id) {
    const CommandString* s = Find(id);
    return s && s->toolTip ? Tr(s->toolTip) : QString();
}

} // namespace ShellStrings
