// The two exports: each runs its dialog modally, over the caller's widget in a Qt
// program, else on a user-interface thread of the library's own.
#include "KRAVinB.h"

#include "dialogs.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

std::string text(const char* s, std::size_t width)
{
    if (!s) return {};
    return std::string(s, ::strnlen(s, width));
}

// Copies at most width bytes into a buffer of size bytes, the rest zero.
void copyOut(char* out, std::size_t size, const std::string& value, std::size_t width)
{
    std::memset(out, 0, size);
    std::memcpy(out, value.data(), std::min({value.size(), width, size - 1}));
}

bool envSet(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// Whether the platform plugin Qt will pick finds its display; without one, making
// the application object would end the process.
bool displayAvailable()
{
    const bool x11 = envSet("DISPLAY"), wayland = envSet("WAYLAND_DISPLAY");
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (!chosen || !*chosen) return x11 || wayland;
    // A list of plugins, tried in turn.
    std::string_view rest = chosen;
    while (!rest.empty()) {
        const std::string_view plugin = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), plugin.size() + 1));
        if (plugin.starts_with("xcb") ? x11 : plugin.starts_with("wayland") ? wayland : true) return true;
    }
    return false;
}

// The user-interface thread of a caller without Qt: made at the first call, it holds
// the library's application object and runs every dialog of such callers, whichever
// thread calls; it ends when the library is unloaded.
class GuiThread {
public:
    ~GuiThread() { stop(); }

    // Ends the thread with its application object. A dialog still open (a call under
    // way on another thread) holds it: then it is left after a while.
    void stop()
    {
        std::unique_lock lock(m_);
        if (!thread_.joinable()) return;
        if (app_) QMetaObject::invokeMethod(app_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        if (cv_.wait_for(lock, std::chrono::seconds(5), [this] { return state_ == State::Ended; })) {
            lock.unlock();
            thread_.join();
        } else {
            thread_.detach();
        }
    }

    // Runs job on the thread and waits until it has returned; false, with the reason
    // in why, when the thread cannot be had.
    bool run(const std::function<void()>& job, const char** why)
    {
        std::unique_lock lock(m_);
        if (state_ == State::None) {
            if (!displayAvailable()) {
                *why = "no display to show the dialog on (DISPLAY or WAYLAND_DISPLAY is not set)";
                return false;
            }
            state_ = State::Starting;
            thread_ = std::thread([this] { main(); });
            cv_.wait(lock, [this] { return state_ != State::Starting; });
        }
        if (state_ != State::Running) {
            *why = "the library's user-interface thread has ended";
            return false;
        }
        bool done = false;
        QMetaObject::invokeMethod(
            app_,
            [&] {
                job();
                std::lock_guard l(m_);
                done = true;
                cv_.notify_all();
            },
            Qt::QueuedConnection);
        cv_.wait(lock, [&] { return done || state_ == State::Ended; });
        lock.unlock();
        // Qt's own global objects that the dialog made end at exit in the order they
        // came: the thread that uses them ends before them.
        std::atexit(stopAtExit);
        if (!done) *why = "the library's user-interface thread has ended";
        return done;
    }

    bool owns(const QCoreApplication* app)
    {
        std::lock_guard lock(m_);
        return app && app == app_;
    }

private:
    enum class State { None, Starting, Running, Ended };

    static void stopAtExit();

    void main()
    {
        {
            QApplication app(argc_, argv_);
            app.setQuitOnLastWindowClosed(false);
            {
                std::lock_guard lock(m_);
                app_ = &app;
                state_ = State::Running;
                cv_.notify_all();
            }
            app.exec();
            std::lock_guard lock(m_);
            app_ = nullptr;
        }
        std::lock_guard lock(m_);
        state_ = State::Ended;
        cv_.notify_all();
    }

    static inline int argc_ = 1;
    static inline char name_[] = "KRAVinB";
    static inline char* argv_[] = {name_, nullptr};

    std::mutex m_;
    std::condition_variable cv_;
    State state_ = State::None;
    std::thread thread_;
    QApplication* app_ = nullptr;
};

GuiThread& guiThread()
{
    static GuiThread thread;
    return thread;
}

void GuiThread::stopAtExit() { guiThread().stop(); }

// One dialog at a time, whoever calls.
std::mutex g_callLock;

// Runs dialog(parent) where a window can be shown: on the caller's thread when it is
// its own Qt program's user-interface thread (over the caller's widget), on the
// library's thread for a caller without Qt. Else nothing runs: false, with the reason
// on standard error.
bool runDialog(const char* what, void* parent, const std::function<void(QWidget*)>& dialog)
{
    const char* why = nullptr;
    std::unique_lock call(g_callLock, std::try_to_lock);
    try {
        if (!call.owns_lock()) {
            why = "another backup or restore dialog is open";
        } else if (QCoreApplication* app = QCoreApplication::instance(); app && !guiThread().owns(app)) {
            if (!qobject_cast<QApplication*>(app))
                why = "the calling program's application object shows no windows";
            else if (QThread::currentThread() != app->thread())
                why = "called from a thread other than the calling program's user-interface thread";
            else
                dialog(static_cast<QWidget*>(parent));
        } else {
            guiThread().run([&] { dialog(nullptr); }, &why);
        }
    } catch (const std::exception&) {
        why = "no user-interface thread could be started";
    }
    if (why) std::fprintf(stderr, "KRAVinB: %s not run: %s\n", what, why);
    return why == nullptr;
}

}  // namespace

extern "C" KRAVINB_API int KRAVinB_CD_Backup(const char* projectName, int /*reserved*/, int station, int card,
                                             const char* cardName, const char* version, const char* unitText,
                                             void* parent, const char* workFolder)
{
    if (!workFolder || station < 0 || station > 63 || card < -1 || card > 15) return 0;
    kravinb::BackupArgs args;
    args.project = text(projectName, 32);
    args.cardName = text(cardName, 8);
    args.version = text(version, 4);
    args.unitText = text(unitText, 8);
    args.station = station;
    args.card = card;
    args.workFolder = workFolder;
    int result = 0;
    runDialog("card backup", parent, [&](QWidget* owner) {
        try {
            kravinb::g_runState = kravinb::Idle;
            kravinb::ReadLanguage();
            kravinb::CardBackupDialog dlg(owner, std::move(args));
            result = dlg.exec() == QDialog::Accepted ? 1 : 0;
        } catch (...) {
            result = 0;
        }
        kravinb::g_runState = kravinb::Idle;
    });
    return result;
}

extern "C" KRAVINB_API int KRAVinB_CD_Restore(const char* projectName, int reserved, int station, int card,
                                              char* outCardName, char* outVersion, char* outUnitText, void* parent,
                                              const char* workFolder, const char* keepFolder)
{
    return KRAVinB_CD_RestoreChecked(projectName, reserved, station, card, outCardName, outVersion, outUnitText,
                                     parent, workFolder, keepFolder, nullptr, nullptr);
}

extern "C" KRAVINB_API int KRAVinB_CD_RestoreChecked(const char* projectName, int /*reserved*/, int station,
                                                     int card, char* outCardName, char* outVersion,
                                                     char* outUnitText, void* parent, const char* workFolder,
                                                     const char* keepFolder, KRAVinB_AcceptFn accept,
                                                     void* acceptContext)
{
    if (!workFolder || !keepFolder || station < 0 || station > 63 || card < -1 || card > 15) return 0;
    kravinb::RestoreArgs args;
    args.project = text(projectName, 32);
    args.station = station;
    args.card = card;
    args.workFolder = workFolder;
    args.keepFolder = keepFolder;
    if (accept) {
        args.accept = [accept, acceptContext](const kravinb::BkcHeader& h) {
            char model[9] = {}, version[5] = {};
            std::memcpy(model, h.cardName.data(), std::min<std::size_t>(h.cardName.size(), 8));
            std::memcpy(version, h.version.data(), std::min<std::size_t>(h.version.size(), 4));
            switch (accept(acceptContext, model, version)) {
            case KRAVINB_ACCEPT: return kravinb::Acceptance::KeepOtherFiles;
            case KRAVINB_ACCEPT_REPLACING: return kravinb::Acceptance::ReplaceUnit;
            default: return kravinb::Acceptance::Refused;
            }
        };
    }
    bool ok = false;
    kravinb::BkcHeader h;
    runDialog("card restore", parent, [&](QWidget* owner) {
        try {
            kravinb::g_runState = kravinb::Idle;
            kravinb::ReadLanguage();
            kravinb::CardRestoreDialog dlg(owner, std::move(args));
            ok = dlg.exec() == QDialog::Accepted;
            if (ok) h = dlg.restored();
        } catch (...) {
            ok = false;
        }
        kravinb::g_runState = kravinb::Idle;
    });
    if (!ok) return 0;
    if (outCardName) copyOut(outCardName, 9, h.cardName, 8);
    if (outVersion) copyOut(outVersion, 5, h.version, 4);
    if (outUnitText) copyOut(outUnitText, 6, h.unitText, 5);
    return 1;
}
