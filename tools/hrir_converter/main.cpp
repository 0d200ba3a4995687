// Build-time converter of the default head-related impulse response set:
//     hrir_converter <input.sofa> <output.zip> <set name>
#include <exception>
#include <iostream>

#include "Archive_writer.h"
#include "Dataset_assembly.h"
#include "Measured_set.h"

// Loads the measured set, assembles the dataset from it and packs that into an in-memory archive,
// so the output file is touched only after every conversion step has succeeded. Exits with 0 on
// success, 1 on a failed conversion or write, 2 on wrong usage.
int main (int argc, char** argv)
{
    // argc counts the program name too, so three arguments give 4.
    if (argc != 4)
    {
        std::cerr << "usage: hrir_converter <input.sofa> <output.zip> <set name>" << std::endl;
        return 2;
    }
    try
    {
        const auto measured = orvn::hrir::load_sofa (argv[1]);
        const auto converted = orvn::hrir::assemble_dataset (measured);
        const juce::MemoryBlock archive = orvn::hrir::write_archive (converted, argv[3]);
        // getChildFile resolves a relative path against the working directory and keeps an
        // absolute one as it is. A failed write is reported by the return value, not by an
        // exception, hence the explicit check.
        if (!juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]))
                 .replaceWithData (archive.getData(), archive.getSize()))
        {
            std::cerr << "hrir_converter: cannot write " << argv[2] << std::endl;
            return 1;
        }
    }
    catch (const std::exception& error)
    {
        std::cerr << "hrir_converter: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
