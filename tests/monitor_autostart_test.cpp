// "Start with windows" on this desktop: the autostart entry is written and removed under
// the configuration folder, and its Exec line gives back the executable's path exactly,
// read with GLib's own key-file and shell-word parsers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <glib.h>

#include "platform/autostart.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ConfigHome {
public:
    explicit ConfigHome(const std::string& dir)
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_old = old, m_had = true;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome()
    {
        if (m_had)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    std::string m_old;
    bool m_had = false;
};

// The executable a launcher would run for the entry: the Exec string value unescaped by
// the key-file reader, split by the shell-word rules, and "%%" turned back into "%".
std::string ExecutableOfEntry(const std::string& file)
{
    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    EXPECT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &error));
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", &error);
    g_key_file_free(keys);
    if (!exec)
        return {};
    gint argc = 0;
    gchar** argv = nullptr;
    std::string arg0;
    if (g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
        EXPECT_EQ(argc, 1);
        arg0 = argv[0];
        g_strfreev(argv);
    }
    g_free(exec);
    std::string plain;
    for (size_t i = 0; i < arg0.size(); ++i) {
        plain += arg0[i];
        if (arg0[i] == '%' && i + 1 < arg0.size() && arg0[i + 1] == '%')
            ++i;
    }
    return plain;
}

TEST(MonitorAutostart, EntryIsWrittenAndRemovedUnderTheConfigurationFolder)
{
    TempDir dir;
    ConfigHome home(dir.File("config"));
    EXPECT_EQ(AutostartFilePath(), dir.File("config/autostart/Quorvane.desktop"));
    EXPECT_TRUE(RemoveAutostart()); // nothing there: no error

    const std::string paths[] = {
        "/opt/quorvane/quorvane",
        "/home/u/My Programs/we\"ird $HOME `x` 100%d\\q/quorvane",
    };
    for (const std::string& exe : paths) {
        ASSERT_TRUE(SetAutostart(exe)) << exe;
        std::string file = AutostartFilePath();
        ASSERT_TRUE(fs::is_regular_file(file));
        std::string text = TempDir::Read(file);
        EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
        EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
        EXPECT_EQ(ExecutableOfEntry(file), exe);
    }
    EXPECT_TRUE(RemoveAutostart());
    EXPECT_FALSE(fs::exists(AutostartFilePath()));
    EXPECT_TRUE(fs::is_directory(dir.File("config/autostart"))); // only the entry goes
}

TEST(MonitorAutostart, PathsAnExecLineCannotCarryAreRefused)
{
    TempDir dir;
    ConfigHome home(dir.File("config"));
    EXPECT_FALSE(SetAutostart("/opt/two\nlines"));
    EXPECT_FALSE(SetAutostart(""));
    EXPECT_FALSE(fs::exists(AutostartFilePath()));
}

TEST(MonitorAutostart, ExecArgumentQuoting)
{
    // Inside the quotes " ` $ \ get a backslash, % is doubled, and then the string value
    // doubles every backslash.
    EXPECT_EQ(DesktopExecArgument("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(DesktopExecArgument("/a\"b"), "\"/a\\\\\"b\"");
    EXPECT_EQ(DesktopExecArgument("/a$b%c"), "\"/a\\\\$b%%c\"");
}

} // namespace
