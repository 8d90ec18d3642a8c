#include "cli_common.h"

namespace kelvora::cli {

int RunConvert(const Args& args)
{
    if (args.size() != 2)
        return Fail("usage: kelvora-cli convert IN OUT.XSY");
    CKelvoraDoc doc;
    if (!LoadDocument(args[0], doc))
        return 1;
    const FileStatus st = doc.Save(args[1]);
    if (!st.ok)
        return Fail(st.reason);
    return 0;
}

}  // namespace kelvora::cli
