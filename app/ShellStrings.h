// The shell's own texts: the idle status text, the main window's title, the untitled name, the file
// dialog's filters and every command's status-bar prompt and tool tip. They all pass through
// QCoreApplication::translate in ShellStrings.cpp, so string tables for other languages can be
// added with Qt Linguist without touching the window code. Menu texts and the dialogs' texts exist
// once and are not here.
#pragma once

#include <QString>

namespace ShellStrings {

// "Ready": the status bar when nothing else is shown.
QString IdleText();
// "<KX64/128> Vennix English Ver 3.2": the main window's title after the document's.
QString FrameTitle();
// The document title before a file is opened.
QString UntitledName();
// The caption and the filters of the File > Open dialog ("s2 Files (*.s2)" first).
QString OpenCaption();
QString OpenFilters();
// The status-bar prompt of command `id`; empty when the command has none.
QString Prompt(int id);
// The tool tip of command `id`; empty when the command has none.
QString ToolTip(int id);

} // namespace ShellStrings
