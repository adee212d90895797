// What a dialog test runs on instead of a screen and a wall clock: a virtual clock, a
// headless host installed as the dialog host, and a scripted prompter installed for
// AfxMessageBox. Fixtures and rigs derive from it, so it is built before their ports
// and dialogs and outlives them.
#pragma once

#include "platform/DialogHost.h"
#include "platform/HeadlessHost.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedPrompter.h"

struct HeadlessRig {
    VirtualClock m_clock;
    HeadlessHost m_host{m_clock};
    ScopedDialogHost m_installedHost{m_host};
    ScriptedPrompter m_prompter;
    ScopedPrompter m_installedPrompter{m_prompter};
};
