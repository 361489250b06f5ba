// psiwriter: writes ".psi" particle files from their readable descriptions, and
// shows a ".psi" file as a description.
//   psiwriter DESCRIPTION OUTPUT.psi     one file
//   psiwriter --folder IN OUT            every IN/NAME.effect as OUT/NAME.psi
//   psiwriter --read FILE.psi            the description, on standard output
#include "tools/psiwriter/ParticleDescription.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

// Binary mode hands over the bytes unchanged, which matters because the same helper loads both
// description text and ".psi" data.
bool ReadWholeFile(const std::filesystem::path& path, std::string& contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteOne(const std::filesystem::path& descriptionPath, const std::filesystem::path& outputPath)
{
    std::string text;
    if (!ReadWholeFile(descriptionPath, text)) {
        std::cerr << "psiwriter: cannot read " << descriptionPath << "\n";
        return false;
    }
    ParticleDescription description;
    std::string error;
    if (!ParseParticleDescription(text, description, error)) {
        std::cerr << descriptionPath.string() << ": " << error << "\n";
        return false;
    }
    const std::vector<uint8_t> bytes = WriteParticleFile(description.definition, description.records);
    // Opened only once the description has parsed, since trunc empties an existing file: a bad
    // description leaves the earlier output as it was.
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing pushes buffered bytes out before the test, so a failed open, write or flush all end
    // up here.
    if (!out.flush()) {
        std::cerr << "psiwriter: cannot write " << outputPath << "\n";
        return false;
    }
    return true;
}

// Exit status 2 marks a wrong command line; 1 is kept for work that failed.
int Usage()
{
    std::cerr << "usage: psiwriter DESCRIPTION OUTPUT.psi | --folder IN OUT | --read FILE.psi\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return Usage();
    const std::string first = argv[1];
    if (first == "--read" && argc == 3) {
        std::string contents;
        if (!ReadWholeFile(argv[2], contents)) {
            std::cerr << "psiwriter: cannot read " << argv[2] << "\n";
            return 1;
        }
        // Each char is converted modulo 256, so a byte read as -1 goes to the reader as 255.
        std::cout << DescribeParticleFile(
            ReadParticleFileBytes(std::vector<uint8_t>(contents.begin(), contents.end())));
        return 0;
    }
    if (first == "--folder" && argc == 4) {
        namespace fs = std::filesystem;
        std::error_code failure;
        fs::create_directories(argv[3], failure);
        bool ok = true;
        // Subfolders are not entered. WriteOne stands left of && so that it still runs after an
        // earlier file failed: one bad description makes the exit status 1 but does not stop the
        // rest.
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[2], failure))
            if (entry.path().extension() == ".effect")
                ok = WriteOne(entry.path(), fs::path(argv[3]) / (entry.path().stem().string() + ".psi")) && ok;
        // The iterator's constructor sets this code afresh, so it tells of opening the input
        // folder, not of creating the output one.
        if (failure) {
            std::cerr << "psiwriter: cannot list " << argv[2] << "\n";
            return 1;
        }
        return ok ? 0 : 1;
    }
    // An incomplete "--folder IN" also has three arguments; the prefix test sends it to the usage
    // text instead of taking "--folder" as a description's path.
    if (argc == 3 && first.rfind("--", 0) != 0)
        return WriteOne(argv[1], argv[2]) ? 0 : 1;
    return Usage();
}
