#include "app/ShellStrings.h"

#include <QCoreApplication>

#include "platform/Resource.h"

namespace {

constexpr const char* kContext = "Vennix";

QString Tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

// Each command's string: the prompt, then the tool tip (null where there is none).
struct CommandString {
    int id;
    const char* prompt;
    const char* toolTip;
};

constexpr CommandString kCommandStrings[] = {
    {ID_FLASH_ERROR, QT_TRANSLATE_NOOP("Vennix", "Flash on error occurs"),
     QT_TRANSLATE_NOOP("Vennix", "Flash Error")},
    {ID_FLASH_NORMAL, QT_TRANSLATE_NOOP("Vennix", "Flash on normal mode"),
     QT_TRANSLATE_NOOP("Vennix", "Flash normal")},
    {ID_PROTECTION, QT_TRANSLATE_NOOP("Vennix", "Starts or stops the protection mode"),
     QT_TRANSLATE_NOOP("Vennix", "Protection mode")},
    {ID_PORT_COM1, QT_TRANSLATE_NOOP("Vennix", "Select COM1 port"),
     QT_TRANSLATE_NOOP("Vennix", "Select COM1")},
    {ID_PORT_COM2, QT_TRANSLATE_NOOP("Vennix", "Select COM2 port"),
     QT_TRANSLATE_NOOP("Vennix", "Select COM2")},
    {ID_BAUD_9600, QT_TRANSLATE_NOOP("Vennix", "Set Baud rate to 9600 bps"),
     QT_TRANSLATE_NOOP("Vennix", "9600 bps")},
    {ID_BAUD_2400, QT_TRANSLATE_NOOP("Vennix", "Set Baud rate to 2400 bps"),
     QT_TRANSLATE_NOOP("Vennix", "2400 bps")},
    {ID_BAUD_1200, QT_TRANSLATE_NOOP("Vennix", "Set Baud rate to 1200 bps"),
     QT_TRANSLATE_NOOP("Vennix", "1200 bps")},
    {ID_FILE_OPEN, QT_TRANSLATE_NOOP("Vennix", "Opens an existing document"),
     QT_TRANSLATE_NOOP("Vennix", "Open")},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("Vennix", "Quits the application; prompts to save documents"),
     nullptr},
    {ID_APP_ABOUT, QT_TRANSLATE_NOOP("Vennix", "displays the program information and copyright"),
     QT_TRANSLATE_NOOP("Vennix", "about")},
};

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

QString OpenFilters() {
    return Tr("s2 Files (*.s2)") + QStringLiteral(";;") + Tr("All Files (*)");
}

QString Prompt(int id) {
    const CommandString* s = Find(id);
    return s ? Tr(s->prompt) : QString();
}

QString ToolTip(int id) {
    const CommandString* s = Find(id);
    return s && s->toolTip ? Tr(s->toolTip) : QString();
}

} // namespace ShellStrings
