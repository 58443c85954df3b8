// The settings file: any bytes in place of settings.xsf are loaded, the keys
// the program uses are read, changed and saved, and the saved file loads
// again. The file lives in a folder of the fuzzer's own (in memory where
// /dev/shm exists); a file that does not parse is moved aside, as it would
// be for the user.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "uSettings.h"

namespace {

std::string SettingsPath()
{
    std::filesystem::path base = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(base, ec))
        base = std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("tervalo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return (folder / "settings.xsf").native();
}

void ReadKeys(const TSettMngr& settings)
{
    (void)settings.Read("Server", "Port", 80);
    (void)settings.Read("Server", "Root", "");
    (void)settings.Read("Server", "Logs", std::string());
    (void)settings.Read("Window", "Tray", false);
    (void)settings.Read("Window", "Scale", 1.0);
    TFormGeometry form;
    settings.ReadForm("Window", "Main", form);
    TMRUList list;
    settings.ReadMRU("Recent", "Roots", list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = SettingsPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        TSettMngr settings(path);
        ReadKeys(settings);
        settings.Write("Server", "Port", 8080);
        settings.Write("Server", "Root", "/srv/www/");
        TMRUList list;
        settings.ReadMRU("Recent", "Roots", list);
        list.Items.insert(list.Items.begin(), "/home/user/site/");
        settings.WriteMRU("Recent", "Roots", list);
        settings.Save();
    }
    const TSettMngr again(path);
    ReadKeys(again);
    return 0;
}
