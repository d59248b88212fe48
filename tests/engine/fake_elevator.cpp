// Stand-in for osascript in the macOS engine's tests.
//
//   fake_elevator --as osascript [--refuse] [--record FILE] [--hold-start FILE] -- ARGUMENTS...
//
// As osascript it accepts only "-e" and a statement of the form
//   do shell script "<AppleScript string literal body>" with administrator privileges
// un-escapes the literal strictly (an unescaped quote ends it) and runs the script with /bin/sh.
// --refuse answers like a declined
// password prompt; --record appends each script it was asked to run (NUL-terminated);
// --hold-start keeps a start script (one that contains " --daemon") waiting until FILE exists.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns the script only when the whole statement fits head, literal and tail; anything else
// gives nullopt, which main reports as a syntax error. For example, the literal body echo \"a\"
// comes back as echo "a".
std::optional<std::string> unescapeStatement(const std::string& statement)
{
    const std::string head = "do shell script \"";
    const std::string tail = "\" with administrator privileges";
    if (statement.compare(0, head.size(), head) != 0)
        return std::nullopt;
    std::string script;
    std::size_t i = head.size();
    for (; i < statement.size(); ++i) {
        const char c = statement[i];
        if (c == '"')
            break;
        if (c != '\\') {
            script.push_back(c);
            continue;
        }
        // The increment consumes the escaped character here, so an escaped quote never reaches the
        // check that ends the literal. A backslash at the very end has nothing to escape and is
        // rejected.
        if (++i >= statement.size())
            return std::nullopt;
        switch (statement[i]) {
        case '\\':
            script.push_back('\\');
            break;
        case '"':
            script.push_back('"');
            break;
        case 'n':
            script.push_back('\n');
            break;
        case 't':
            script.push_back('\t');
            break;
        case 'r':
            script.push_back('\r');
            break;
        default:
            return std::nullopt;
        }
    }
    // The loop leaves i on the closing quote, or at the end of the statement if there was none.
    // Comparing the whole remainder with the tail rejects extra text after the quote as well as a
    // missing privileges clause.
    if (i >= statement.size() || statement.substr(i) != tail)
        return std::nullopt;
    return script;
}

// Appends, because each prompt is a separate process writing to the same file. The NUL goes after
// every script, since a script may itself contain newlines; StandInLab::prompts splits on it.
void record(const char* path, const std::string& script)
{
    if (!path)
        return;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << script << '\0';
}

// Polls every 5 ms and gives up after 12000 sleeps (60000 / 5), about a minute. It reports nothing
// on timeout, so the script then runs as if it had been released.
void holdIfStart(const char* holdFile, const std::string& script)
{
    if (!holdFile || script.find(" --daemon") == std::string::npos)
        return;
    struct stat info {};
    for (int waited = 0; waited < 60000; waited += 5) {
        if (stat(holdFile, &info) == 0)
            return;
        usleep(5000);
    }
}

// Folds every outcome into one number: the child's own exit code, 125 if fork fails, 127 if exec
// fails, or 128 plus the signal number, so a child ended by SIGTERM (15) gives 143.
int runAndWait(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    // The pointers borrow from command, which has to stay unchanged until execv; execv also needs
    // the closing null pointer.
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return 125;
    if (child == 0) {
        execv(argv[0], argv.data());
        std::fprintf(stderr, "fake_elevator: cannot run %s: %s\n", argv[0], std::strerror(errno));
        // _exit rather than exit, so the forked copy doesn't run the parent's exit handlers or
        // flush its buffered output a second time.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int main(int argc, char** argv)
{
    std::string as;
    bool refuse = false;
    const char* recordFile = nullptr;
    const char* holdFile = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        // An option that needs a value but comes last fails its i + 1 test and ends up in the
        // unknown option branch.
        if (option == "--as" && i + 1 < argc)
            as = argv[++i];
        else if (option == "--refuse")
            refuse = true;
        else if (option == "--record" && i + 1 < argc)
            recordFile = argv[++i];
        else if (option == "--hold-start" && i + 1 < argc)
            holdFile = argv[++i];
        else {
            std::fprintf(stderr, "fake_elevator: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const std::vector<std::string> arguments(argv + i, argv + argc);

    if (as == "osascript") {
        if (arguments.size() != 2 || arguments[0] != "-e") {
            std::fprintf(stderr, "usage: osascript -e statement\n");
            return 2;
        }
        const std::optional<std::string> script = unescapeStatement(arguments[1]);
        if (!script) {
            std::fprintf(stderr, "0:0: syntax error: not a do shell script statement. (-2740)\n");
            return 1;
        }
        // Recorded before the refusal is looked at, so a declined prompt still shows up in the
        // record.
        record(recordFile, *script);
        if (refuse) {
            std::fprintf(stderr, "0:42: execution error: User canceled. (-128)\n");
            return 1;
        }
        holdIfStart(holdFile, *script);
        const int status = runAndWait({"/bin/sh", "-c", *script});
        // The caller sees exit code 1 for any failing script; the script's real status survives
        // only in the message on stderr.
        if (status != 0) {
            std::fprintf(stderr, "0:42: execution error: The script failed. (%d)\n", status);
            return 1;
        }
        return 0;
    }

    std::fprintf(stderr, "fake_elevator: --as osascript\n");
    return 2;
}
