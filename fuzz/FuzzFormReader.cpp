// libFuzzer target for the text form-description reader.

#include <QCoreApplication>

#include <cstdint>

#include "Classes.h"
#include "FormReader.h"

// Each input is read as UTF-8 form text into a fresh root component. Exception reports for bad
// input are swallowed, so only crashes or other exception types end a run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TComponent Root(nullptr);
    try {
        ReadFormText(&Root, QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)));
    } catch (const Exception&) {
    }
    return 0;
}
