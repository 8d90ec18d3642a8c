#pragma once
// One entry of a zip package (.docx, .xlsx) as its bytes, for tests that
// read an output back part by part.

#include <zip.h>

#include <string>
#include <vector>

namespace kelvora::test {

// The entry's bytes; `found` false when the package or the entry is missing.
inline std::string ZipEntry(const std::string& package, const std::string& name, bool* found = nullptr)
{
    if (found)
        *found = false;
    int code = 0;
    zip_t* zip = zip_open(package.c_str(), ZIP_RDONLY, &code);
    if (!zip)
        return {};
    std::string data;
    zip_stat_t st;
    if (zip_stat(zip, name.c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t* f = zip_fopen(zip, name.c_str(), 0)) {
            data.resize(static_cast<std::size_t>(st.size));
            const zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), st.size);
            zip_fclose(f);
            if (got == static_cast<zip_int64_t>(st.size) && found)
                *found = true;
        }
    }
    zip_close(zip);
    return data;
}

// The names of the package's entries, in order.
inline std::vector<std::string> ZipNames(const std::string& package)
{
    std::vector<std::string> names;
    int code = 0;
    zip_t* zip = zip_open(package.c_str(), ZIP_RDONLY, &code);
    if (!zip)
        return names;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(name);
    zip_close(zip);
    return names;
}

}  // namespace kelvora::test
