// Where the workflows find and place their local files. The folder and the
// workflow's fixed file name are joined with "/"; a joined path may be of any
// length (nothing is cut). Rule D (DevType.ini) is the bare name in the current
// directory and rule E (logo pictures) the picked path, so neither needs a helper.
#pragma once

#include <string>

namespace moravel {

// The folder of the running executable, ending in "/"; empty when the
// platform cannot tell (the file is then looked for in the current directory).
std::u16string ExecutableFolder();

// Rule A, program-folder fallback (test.xml for extensions, Image.dd):
// folder + "/" + name, or programFolder (ending in "/") + name.
std::u16string ProgramFolderRulePath(const std::u16string& workingFolder,
                                     const std::u16string& programFolder,
                                     const std::u16string& name);

// Rule B, current-directory fallback (update.rar): folder + "/" + name, or the
// bare name, resolved against the current directory.
std::u16string CurrentDirectoryRulePath(const std::u16string& workingFolder,
                                        const std::u16string& name);

// Rule C, root fallback (host test.xml, test_from_dev.xml): folder + "/" +
// name without a doubled "/", or "/" + name, the root of the file system.
std::u16string RootRulePath(const std::u16string& workingFolder, const std::u16string& name);

}  // namespace moravel
