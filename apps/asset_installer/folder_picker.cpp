/*
 * Lets the player pick a folder through an external dialog program, and offers a pick-and-import
 * loop on top. choose_source_folder starts a FolderDialogProcess, whose thread tries the commands
 * in order, reads the chosen path from the program's standard output and stores the answer in a
 * shared FolderDialogState. Meanwhile the calling thread keeps taking window events and watches
 * the done flag. The state's mutex guards the answer; a separate mutex in the process object
 * guards the child's pid and the stop request. The destructor joins the thread, so a call does not
 * return before the dialog has ended.
 */
#include "apps/asset_installer/folder_picker.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "apps/asset_installer/installer_options.h"
#include "apps/asset_installer/installer_settings.h"
#include "apps/asset_installer/message_box.h"
#include "apps/asset_installer/progress_window.h"
#include "assets/retail_detection.h"

// Passed to posix_spawnp so that the dialog program inherits this process's environment, including
// its display settings.
extern char** environ;

namespace quarrion::installer {

namespace fs = std::filesystem;

namespace {

constexpr const char* picker_failed = "the operating-system folder picker failed";
constexpr const char* dialog_title = "Choose your Harrowdeep folder";

// One run of a dialog program on its own thread. The owner ends the program
// by its pid when it stops waiting, and joins the thread in its destructor.
class FolderDialogProcess {
public:
    // The thread starts in the constructor body, after every member has been initialised, because
    // run uses them at once. It gets its own copy of the commands.
    FolderDialogProcess(std::shared_ptr<FolderDialogState> state,
                        std::vector<std::vector<std::string>> commands)
        : shared(std::move(state)) {
        thread = std::thread([this, commands = std::move(commands)] { run(commands); });
    }
    // stop has to come first: joining while the dialog is still open would wait for the player.
    ~FolderDialogProcess() {
        stop();
        thread.join();
    }
    FolderDialogProcess(const FolderDialogProcess&) = delete;
    FolderDialogProcess& operator=(const FolderDialogProcess&) = delete;

    // Ends the dialog program, if one is running.
    void stop() {
        // Taking the lock leaves two cases. Either the spawn has not happened yet and will see
        // stopping, or child already holds the pid and gets the signal.
        const std::lock_guard lock(pid_mutex);
        stopping = true;
        // The test matters because kill with a pid of -1 would signal every process this user may
        // signal.
        if (child > 0) ::kill(child, SIGTERM);
    }

private:
    // Stores a failure itself only when every command ended in ENOENT; in the other cases run_one
    // has already stored the answer. Storing exactly one answer per run is what lets the waiting
    // caller finish.
    void run(const std::vector<std::vector<std::string>>& commands) {
        std::string failure;
        for (const std::vector<std::string>& command : commands) {
            int started = run_one(command, failure);
            if (started != ENOENT) return;  // it ran (or failed for another reason): answered
        }
        folder_dialog_callback(*shared, std::nullopt, failure);
    }

    // ENOENT when the program is not installed, so the next one is tried;
    // otherwise the answer has been stored and 0 is returned.
    int run_one(const std::vector<std::string>& command, std::string& failure) {
        int pipe_ends[2];
        // Close-on-exec keeps the pipe's own descriptors out of the started program. The duplicate
        // made for its standard output below does not carry that flag and stays open.
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
            folder_dialog_callback(*shared, std::nullopt, picker_failed);
            return 0;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        std::vector<char*> argv;
        // The pointers refer to the strings in command, which outlive the spawn. Each argument is
        // passed as it is, without a shell, so spaces in a path need no quoting.
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        int spawned = 0;
        {
            // Testing stopping, spawning and recording the pid form one step under the lock;
            // otherwise a stop in between would miss the new program. ECANCELED stands for a stop
            // that came first.
            const std::lock_guard lock(pid_mutex);
            spawned = stopping
                          ? ECANCELED
                          : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
            if (spawned == 0) child = pid;
        }
        // The parent's write end is closed next. While it stayed open, the read loop below would
        // never see the end of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        if (spawned != 0) {
            ::close(pipe_ends[0]);
            failure = picker_failed;
            if (spawned == ENOENT) return ENOENT;
            if (spawned == ECANCELED) {
                // A list holding one absent entry is how folder_dialog_callback is told of a
                // cancel.
                folder_dialog_callback(*shared,
                                       std::vector<std::optional<std::string>>{std::nullopt}, {});
                return 0;
            }
            folder_dialog_callback(*shared, std::nullopt, picker_failed);
            return 0;
        }
        std::string output;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // A signal may interrupt the read without ending the output, so only this error is
            // retried; end of file or any other error ends the loop.
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        ::close(pipe_ends[0]);
        int status = 0;
        // Collects the exit status, which also keeps the ended program from staying behind as a
        // zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // stopping is copied under the lock as the pid is cleared, so a later stop sends no signal
        // to a process that is gone.
        bool ended_by_us = false;
        {
            const std::lock_guard lock(pid_mutex);
            child = -1;
            ended_by_us = stopping;
        }
        // The dialog ends its answer with a line break that is not part of the path: "/games/hd\n"
        // becomes "/games/hd".
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        const bool exited = WIFEXITED(status);
        // The exit code is defined only for a normal exit; a program ended by a signal gets -1 and
        // matches none of the code tests below.
        const int code = exited ? WEXITSTATUS(status) : -1;
        // Our own stop, exit code 1 and a normal exit without a path all count as a cancel. Code 0
        // with "/games/hd" is a choice, while code 5, or a signal we did not send, is a failure.
        if (ended_by_us || (exited && code == 1) || (exited && code == 0 && output.empty())) {
            folder_dialog_callback(*shared, std::vector<std::optional<std::string>>{std::nullopt},
                                   {});
        } else if (exited && code == 0) {
            folder_dialog_callback(*shared, std::vector<std::optional<std::string>>{output}, {});
        } else {
            folder_dialog_callback(*shared, std::nullopt, picker_failed);
        }
        return 0;
    }

    std::shared_ptr<FolderDialogState> shared;
    std::mutex pid_mutex;  // guards child and stopping
    pid_t child = -1;
    bool stopping = false;
    std::thread thread;
};

}  // namespace

// Fills just one of error, cancelled and chosen, so the caller can tell the three outcomes apart.
void folder_dialog_callback(FolderDialogState& state,
                            const std::optional<std::vector<std::optional<std::string>>>& paths,
                            const std::string& error_text) {
    {
        const std::lock_guard lock(state.mutex);
        if (!paths)
            state.error = error_text.empty() ? picker_failed : error_text;
        else if (paths->empty() || !paths->front())
            state.cancelled = true;
        else
            state.chosen = path_from_utf8(*paths->front());
    }
    // Set after the lock is released, so a caller woken by the flag does not find the mutex held
    // here. It pairs with the acquire load in choose_source_folder.
    state.done.store(true, std::memory_order_release);
}

std::vector<std::vector<std::string>> folder_dialog_commands(const std::optional<fs::path>& start) {
    std::vector<std::string> zenity = {"zenity", "--file-selection", "--directory",
                                       std::string("--title=") + dialog_title};
    std::vector<std::string> kdialog = {"kdialog", "--title", dialog_title,
                                        "--getexistingdirectory"};
    if (start && !start->empty()) {
        // The trailing slash makes zenity open inside the folder: "/games/hd" is passed as
        // "--filename=/games/hd/". kdialog takes the folder as a plain last argument.
        zenity.push_back("--filename=" + path_to_utf8(*start) + "/");
        kdialog.push_back(path_to_utf8(*start));
    }
    return {zenity, kdialog};
}

// An absent result means a cancel when cancelled is true and a failure described by error
// otherwise.
std::optional<fs::path> choose_source_folder(SDL_Window* window, bool& cancelled,
                                             std::string& error) {
    (void)window;  // the dialog programs are separate windows of their own
    auto state = std::make_shared<FolderDialogState>();
    std::optional<fs::path> start = assets::default_asset_source_directory();
    FolderDialogProcess dialog(state, folder_dialog_commands(start));
    // Polling rather than blocking keeps the window responding while the other program's dialog is
    // open.
    while (!state->done.load(std::memory_order_acquire)) {
        SDL_Event event;
        bool quit = false;
        // Empties the whole queue in each round; events other than a quit or close request are
        // dropped.
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
                quit = true;
        }
        if (quit) {
            // Ends the program at once; the destructor then waits for the thread, which stores a
            // last answer that nobody reads.
            dialog.stop();
            cancelled = true;
            return std::nullopt;
        }
        SDL_Delay(installer_settings::dialog_poll_ms);
    }
    const std::lock_guard lock(state->mutex);
    cancelled = state->cancelled;
    error = state->error;
    return state->chosen;
}

// Repeats picking and importing until an import succeeds (0), the dialog is cancelled (2), or the
// picker fails or the player declines another try (1).
int run_folder_picker_loop(SDL_Window* window, const Context& context,
                           const std::optional<fs::path>& report) {
    ProgressState progress;
    for (;;) {
        bool cancelled = false;
        std::string error;
        const std::optional<fs::path> folder = choose_source_folder(window, cancelled, error);
        if (cancelled) return 2;
        if (!folder) {
            write_report(report, error);
            // If even the error box cannot be shown, print_box_failure receives the text, so the
            // reason is not lost.
            if (show_simple_message_box(SDL_MESSAGEBOX_ERROR, "Could not open the folder picker",
                                        error.c_str(), window) != 0)
                print_box_failure(error, "the folder picker error");
            return 1;
        }
        set_progress(progress, "Importing the game files", "Checking the selected folder", -1.0);
        // Failure until the import says otherwise.
        int status = 1;
        std::string message;
        run_with_progress(window, progress, [&] {
            status = import_folder(*folder, context, false, &progress, message);
        });
        if (status == 0) {
            write_report(report, "ok");
            return 0;
        }
        // Written before the question, so the report holds the reason whichever button is pressed.
        write_report(report, message);
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Choose another folder"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
        };
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        data.window = window;
        data.title = "The game files could not be imported";
        data.message = message.c_str();
        data.numbuttons = 2;
        data.buttons = buttons;
        // Starts as the Cancel button's id, so only an explicit 1 leads to another round.
        int pressed = 0;
        if (show_message_box(data, pressed) != 0) {
            print_box_failure(message, "the choice of another folder");
            return 1;
        }
        // Declining after a failed import gives 1, not the 2 of a cancelled dialog.
        if (pressed != 1) return 1;
    }
}

}  // namespace quarrion::installer
