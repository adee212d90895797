/*
 * Runs each CDialog as a HostWindow built from its template and keeps a stack of Run records
 * (dialog, window, controls by id, timers) so that nested dialogs can be found by pointer.
 * RunModal pushes the record, calls OnInitDialog, shows the window and blocks in exec(). The
 * dialog ends through DialogEnded, which stops its timers and closes the window. When RunModal
 * returns, a guard pops the record and destroys the window, its widgets and its timers. Text,
 * progress and timer calls look the dialog up first and do nothing when it has no record.
 */
#include "app/host/QtDialogHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>

#include "app/host/DialogUnits.h"
#include "platform/Dialog.h"

namespace {

// A QDialog that never closes on its own: Esc, Enter and the close box go to the
// dialog's handlers, and only End() (the dialog has ended) closes it.
class HostWindow : public QDialog {
  public:
    // onCancel handles Esc, the close box and outside rejects; onEnter handles Enter.
    HostWindow(QWidget* parent, std::function<void()> onCancel, std::function<void()> onEnter)
        : QDialog(parent), m_onCancel(std::move(onCancel)), m_onEnter(std::move(onEnter)) {}

    // m_ending lets the reject() and close event that follow done() reach QDialog instead of the
    // dialog's cancel handler.
    void End(int result) {
        m_ending = true;
        done(result);
    }

    // An outside reject() while the dialog runs becomes a cancel request, so the dialog itself
    // decides whether it ends.
    void reject() override {
        if (m_ending)
            QDialog::reject();
        else
            m_onCancel();
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The keypad modifier is masked so that keypad Enter counts as unmodified Enter.
        const auto mods = e->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier) {
            switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                m_onEnter();
                return;
            case Qt::Key_Escape:
                m_onCancel();
                return;
            default:
                break;
            }
        }
        // Other keys, and Enter or Esc with modifiers, get QDialog's default handling.
        QDialog::keyPressEvent(e);
    }

    void closeEvent(QCloseEvent* e) override {
        if (m_ending) {
            e->accept();
            return;
        }
        // Ignoring the event keeps the window open until the cancel handler ends the dialog.
        e->ignore();
        m_onCancel();
    }

  private:
    std::function<void()> m_onCancel;
    std::function<void()> m_onEnter;
    bool m_ending = false;
};

// Left maps to AlignLeft.
Qt::Alignment AlignmentOf(ControlTemplate::Align align) {
    switch (align) {
    case ControlTemplate::Align::Center:
        return Qt::AlignHCenter;
    case ControlTemplate::Align::Right:
        return Qt::AlignRight;
    case ControlTemplate::Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

// Side length in pixels of icon pixmaps and the minimum size of icon controls.
constexpr int kIconPixels = 32;

} // namespace

struct QtDialogHost::Run {
    struct Timer {
        QTimer timer;
        bool busy = false; // its OnTimer is running
    };
    CDialog* dlg = nullptr;
    std::unique_ptr<HostWindow> window;
    std::map<int, QWidget*> controls; // owned by window
    // One timer per dialog timer id, created on first SetTimer and reused afterwards.
    std::map<unsigned, std::unique_ptr<Timer>> timers;
};

QtDialogHost::QtDialogHost() : m_iconSource([](int) { return QApplication::windowIcon(); }) {}

QtDialogHost::~QtDialogHost() = default;

// Linear search of the stack; returns nullptr when the dialog has no run here.
QtDialogHost::Run* QtDialogHost::Find(const CDialog& dlg) const {
    for (const auto& run : m_runs)
        if (run->dlg == &dlg)
            return run.get();
    return nullptr;
}

QDialog* QtDialogHost::Window(const CDialog& dlg) const {
    const Run* run = Find(dlg);
    return run ? run->window.get() : nullptr;
}

QWidget* QtDialogHost::Control(const CDialog& dlg, int controlId) const {
    const Run* run = Find(dlg);
    if (!run)
        return nullptr;
    auto it = run->controls.find(controlId);
    return it == run->controls.end() ? nullptr : it->second;
}

CDialog* QtDialogHost::Current() const {
    // The innermost dialog is the most recently pushed one.
    return m_runs.empty() ? nullptr : m_runs.back()->dlg;
}

void QtDialogHost::RunModal(CDialog& dlg) {
    const DialogTemplate& t = dlg.Template();
    // Both handlers check IsRunning so that a key or close arriving after the dialog ended is
    // dropped.
    auto cancel = [&dlg] {
        if (dlg.IsRunning())
            dlg.OnCancel();
    };
    // Enter sends the template's default button as a command when one is named (nonzero);
    // otherwise it calls OnOK.
    auto enter = [&dlg, defaultButton = t.defaultButton] {
        if (!dlg.IsRunning())
            return;
        if (defaultButton != 0)
            dlg.OnCommand(defaultButton);
        else
            dlg.OnOK();
    };
    // A nested dialog is parented to the innermost modal window so it stays above it, then to the
    // active window, then to the main window; the parent may still be nullptr.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    if (!parent)
        parent = m_mainWindow;

    auto run = std::make_unique<Run>();
    run->dlg = &dlg;
    run->window = std::make_unique<HostWindow>(parent, cancel, enter);
    HostWindow& window = *run->window;
    // CustomizeWindowHint with only the title hint drops the minimise and maximise boxes; the
    // close box is added only when the template asks for it.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.closeBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window.setWindowFlags(flags);
    window.setWindowTitle(QString::fromUtf8(t.caption));
    const QFont font = DialogFontFor(t.font.face, t.font.pointSize);
    window.setFont(font);
    // The window's fixed size is the template's cx and cy in dialog units.
    window.setFixedSize(DialogUnitsToPixels(font, QSize(t.cx, t.cy)));

    QWidget* previousTab = nullptr;
    QWidget* firstTab = nullptr;
    for (const ControlTemplate& c : t.controls) {
        const QString text = QString::fromUtf8(c.text ? c.text : "");
        QRect rect = DialogUnitsToPixels(font, QRect(c.x, c.y, c.cx, c.cy));
        QWidget* widget = nullptr;
        switch (c.kind) {
        case ControlTemplate::Kind::Static: {
            auto* label = new QLabel(text, &window); // owned by the window
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(AlignmentOf(c.align) | Qt::AlignTop);
            // A label wraps when its text has a newline or it is taller than 12 units: cy 8 stays
            // on one line, cy 20 wraps.
            label->setWordWrap(text.contains(QLatin1Char('\n')) || c.cy > 12);
            label->setContentsMargins(0, 0, 0, 0);
            widget = label;
            break;
        }
        case ControlTemplate::Kind::Edit:
        case ControlTemplate::Kind::Password: {
            auto* edit = new QLineEdit(text, &window);
            if (c.kind == ControlTemplate::Kind::Password)
                edit->setEchoMode(QLineEdit::Password);
            widget = edit;
            break;
        }
        case ControlTemplate::Kind::Button: {
            auto* button = new QPushButton(text, &window);
            // With autoDefault off, moving focus never changes the default button; only the
            // template's defaultButton is the default.
            button->setAutoDefault(false);
            button->setDefault(c.id == t.defaultButton);
            // A click sends the control's id as a command, but only while the dialog runs.
            QObject::connect(button, &QPushButton::clicked, button, [&dlg, id = c.id] {
                if (dlg.IsRunning())
                    dlg.OnCommand(id);
            });
            widget = button;
            break;
        }
        case ControlTemplate::Kind::Progress: {
            auto* bar = new QProgressBar(&window);
            bar->setTextVisible(false);
            // The bar starts empty on 0..100 until SetProgress sets its range.
            bar->setRange(0, 100);
            bar->setValue(0);
            widget = bar;
            break;
        }
        case ControlTemplate::Kind::Icon: {
            auto* label = new QLabel(&window);
            label->setPixmap(m_iconSource(c.icon).pixmap(kIconPixels, kIconPixels));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // The label grows to at least 32×32 so the pixmap is not clipped.
            rect.setSize(rect.size().expandedTo(QSize(kIconPixels, kIconPixels)));
            widget = label;
            break;
        }
        }
        widget->setGeometry(rect);
        // Tab-stop controls take strong focus; edits without a tab stop can still be clicked into;
        // all other controls take no focus.
        widget->setFocusPolicy(c.tabStop ? Qt::StrongFocus
                               : c.kind == ControlTemplate::Kind::Edit ||
                                       c.kind == ControlTemplate::Kind::Password
                                   ? Qt::ClickFocus
                                   : Qt::NoFocus);
        // Tab order follows template order among tab-stop controls, and firstTab remembers the
        // first of them.
        if (c.tabStop) {
            if (previousTab)
                QWidget::setTabOrder(previousTab, widget);
            else
                firstTab = widget;
            previousTab = widget;
        }
        // A repeated id replaces the earlier control in the map.
        run->controls[c.id] = widget;
    }

    // The record is pushed before OnInitDialog so that SetText, SetTimer and similar calls made
    // during initialisation find it.
    m_runs.push_back(std::move(run));
    // The guard pops the record on every return, including the early one.
    struct Pop {
        QtDialogHost& host;
        ~Pop() { host.m_runs.pop_back(); }
    } pop{*this};

    // A true result asks for focus on the first tab-stop control; false means the dialog placed
    // focus itself.
    const BOOL defaultFocus = dlg.OnInitDialog();
    if (!dlg.IsRunning())
        return; // ended in its initialisation: never shown
    if (defaultFocus && firstTab)
        firstTab->setFocus();
    else if (!defaultFocus && !window.focusWidget())
        window.setFocus(); // else Qt would give it to the first control on activation
    // The hook may end the dialog, so IsRunning is checked again before exec().
    if (m_onShow)
        m_onShow(dlg, window);
    // Blocks until End() is called from DialogEnded; the result code is not used.
    if (dlg.IsRunning())
        window.exec();
}

void QtDialogHost::SetTimer(CDialog& dlg, unsigned id, unsigned elapseMs) {
    Run* run = Find(dlg);
    if (!run)
        return;
    // operator[] creates an empty slot for a new id.
    auto& slot = run->timers[id];
    if (!slot) {
        slot = std::make_unique<Run::Timer>();
        slot->timer.setTimerType(Qt::PreciseTimer);
        Run::Timer* timer = slot.get();
        QObject::connect(&timer->timer, &QTimer::timeout, &timer->timer, [&dlg, timer, id] {
            // A tick that comes due while its own handler still runs (inside a
            // message box it opened) is dropped, not delivered into that handler.
            if (timer->busy || !dlg.IsRunning())
                return;
            timer->busy = true;
            dlg.OnTimer(id);
            timer->busy = false;
        });
    }
    // start() restarts an existing timer with the new interval.
    slot->timer.start(static_cast<int>(elapseMs));
}

void QtDialogHost::KillTimer(CDialog& dlg, unsigned id) {
    if (Run* run = Find(dlg)) {
        auto it = run->timers.find(id);
        // Unknown ids are ignored; a stopped timer stays in the map and a later SetTimer reuses
        // it.
        if (it != run->timers.end())
            it->second->timer.stop();
    }
}

void QtDialogHost::DialogEnded(CDialog& dlg) {
    Run* run = Find(dlg);
    if (!run)
        return;
    // Timers stop before the window closes so that no tick reaches an ended dialog.
    for (auto& [id, timer] : run->timers)
        timer->timer.stop();
    run->window->End(QDialog::Rejected);
}

std::string QtDialogHost::GetText(CDialog& dlg, int controlId) {
    QWidget* widget = Control(dlg, controlId);
    QString text;
    // The text is read according to the widget type; an unknown id, a progress bar or an icon
    // yields an empty string.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text = edit->text();
    else if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    return text.toStdString();
}

void QtDialogHost::SetText(CDialog& dlg, int controlId, const std::string& text) {
    QWidget* widget = Control(dlg, controlId);
    const QString value = QString::fromStdString(text);
    // Controls of any other kind, or an unknown id, are left untouched.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(value);
}

void QtDialogHost::SetProgress(CDialog& dlg, int controlId, int lower, int upper, int pos) {
    // Only progress bars take a range and a position; any other control is ignored.
    if (auto* bar = qobject_cast<QProgressBar*>(Control(dlg, controlId))) {
        bar->setRange(lower, upper);
        bar->setValue(pos);
    }
}
