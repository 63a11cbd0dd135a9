#!/usr/bin/env python3
"""layout-test.py LAYOUT_SCRIPT: the include check (layout.py) on small
trees, one case a row: a tree that keeps every rule passes, and each tree
that breaks one fails, naming the file, the line and the include.

Every case is written into a fresh temporary folder, so the cases see
nothing of each other or of the real tree.
"""
import os
import subprocess
import sys
import tempfile

# A tree that keeps every rule; each case below starts from it.
CLEAN = {
    "platform/win32/types.h": '#include <cstdint>\n#include "platform/win32/errors.h"\n',
    "platform/win32/errors.h": "#pragma once\n",
    "platform/win32/src/Errors.cpp": '#include "../errors.h"\n#include "Local.h"\n#include <QtCore/QString>\n',
    "platform/win32/src/Local.h": "#pragma once\n",
    "platform/bus/Buses.h": '#include "hardware/Unit.h"\n#include "platform/win32/types.h"\n',
    "platform/bus/tests/BusTest.cpp": '#include "hardware/Unit.h"\n#include <gtest/gtest.h>\n',
    "hardware/Unit.h": '#include "platform/win32/types.h"\n#include "platform/bus/Buses.h"\n',
    "hardware/tests/UnitTest.cpp": '#include "hardware/Unit.h"\n',
    "drivers/wave/Engine.cpp": '#include "drivers/wave/Engine.h"\n#include "platform/wdm/wdm.h"\n',
    "drivers/wave/Engine.h": "#pragma once\n",
    "drivers/wave/tests/EngineTest.cpp": '#include "mixer/model/Value.h"\n#include "hardware/Unit.h"\n'
                                         '#include "clientapi/fw/Api.h"\n',
    "drivers/wave/testing/Machine.cpp": '#include "hardware/Unit.h"\n#include "consoles/Shell.h"\n',
    "drivers/wave/benchmarks/EngineBenchmark.cpp": '#include "mixer/model/Value.h"\n',
    "platform/wdm/wdm.h": "#pragma once\n",
    "mixer/model/Value.h": '#include "drivers/wave/Engine.h"\n#include "hardware/Unit.h"\n',
    "clientapi/fw/Api.h": "#pragma once\n",
    "consoles/Shell.h": "#pragma once\n",
    "videoconsole/audio/Control.h": "#pragma once\n",
    "asio/Driver.h": "#pragma once\n",
    # Not the tree's: the system's headers in quotes and a generated header
    # of no room.
    "platform/win32/src/Version.cpp": '#include "version_generated.h"\n#include "sys/types.h"\n',
    # Includes that are no includes.
    "platform/win32/src/Comments.cpp": '// #include "mixer/model/Value.h"\n'
                                       '/* #include "consoles/Shell.h"\n'
                                       '   #include "asio/Driver.h" */\n'
                                       '#include "platform/win32/errors.h" // not "mixer/model/Value.h"\n'
                                       'const char* text = "#include \\"mixer/model/Value.h\\"";\n',
    # An angle include of a library that shares a name with a room but is
    # no file of the tree.
    "platform/ui/Sockets.cpp": "#include <asio/io_context.hpp>\n",
}

# name, files added to (or replacing those of) the clean tree, expected exit
# status, texts the output must hold.
CASES = [
    ("a tree that keeps every rule", {}, 0, ["every include keeps to its layer"]),
    ("platform/ includes a program's header",
     {"platform/hosts/avid/Driver.h": '#pragma once\n#include "platform/win32/types.h"\n'
                                      '#include "videoconsole/audio/Control.h"\n'},
     1, ['platform/hosts/avid/Driver.h:3: includes "videoconsole/audio/Control.h" (videoconsole/)',
         "platform/ includes only platform/"]),
    ("platform/ includes a client library's header",
     {"platform/hosts/avid/Driver.cpp": '#include "clientapi/fw/Api.h"\n'},
     1, ['platform/hosts/avid/Driver.cpp:1: includes "clientapi/fw/Api.h" (clientapi/)']),
    ("only platform/bus may include hardware/",
     {"platform/win32/src/Units.cpp": '#include "hardware/Unit.h"\n'},
     1, ['platform/win32/src/Units.cpp:1: includes "hardware/Unit.h" (hardware/)']),
    ("platform/bus includes nothing else outside",
     {"platform/bus/src/Pci.cpp": '#include "hardware/Unit.h"\n#include "drivers/wave/Engine.h"\n'},
     1, ['platform/bus/src/Pci.cpp:2: includes "drivers/wave/Engine.h" (drivers/)',
         "platform/bus includes only platform/ and hardware/"]),
    ("platform/ climbs out of its folder by a relative path",
     {"platform/win32/src/Escape.cpp": '#include "../../../asio/Driver.h"\n'},
     1, ['platform/win32/src/Escape.cpp:1: includes "../../../asio/Driver.h" (asio/)']),
    ("platform/ climbs out of the tree",
     {"platform/win32/src/Away.cpp": '#include "../../../../elsewhere/Thing.h"\n'},
     1, ["platform/win32/src/Away.cpp:1:", "<outside the tree>"]),
    ("platform/ includes a tree header in angle brackets",
     {"platform/ui/Panel.cpp": "#include <consoles/Shell.h>\n"},
     1, ["platform/ui/Panel.cpp:1: includes <consoles/Shell.h> (consoles/)"]),
    ("a missing header still counts by its room",
     {"platform/ui/Generated.cpp": '#include "mixer/generated/Tables.h"\n'},
     1, ['platform/ui/Generated.cpp:1: includes "mixer/generated/Tables.h" (mixer/)']),
    ("hardware/ includes a driver's header",
     {"hardware/pcicard/Card.cpp": '#include "platform/win32/types.h"\n#include "drivers/wave/Engine.h"\n'},
     1, ['hardware/pcicard/Card.cpp:2: includes "drivers/wave/Engine.h" (drivers/)',
         "hardware/ includes only hardware/ and platform/"]),
    ("hardware/ tests keep the rule too",
     {"hardware/tests/MixerTest.cpp": '#include "mixer/model/Value.h"\n'},
     1, ['hardware/tests/MixerTest.cpp:1: includes "mixer/model/Value.h" (mixer/)']),
    ("kernel code includes the mixer's model",
     {"drivers/wave/Stream.cpp": '#include "drivers/wave/Engine.h"\n\n#include "mixer/model/Value.h"\n'},
     1, ['drivers/wave/Stream.cpp:3: includes "mixer/model/Value.h" (mixer/)',
         "kernel code under drivers/ includes only drivers/ and platform/"]),
    ("kernel code includes a console's header",
     {"drivers/wave/Console.h": '#include "consoles/Shell.h"\n'},
     1, ['drivers/wave/Console.h:1: includes "consoles/Shell.h" (consoles/)']),
    ("kernel code includes a simulated unit",
     {"drivers/wave/Unit.cpp": '#include "hardware/Unit.h"\n'},
     1, ['drivers/wave/Unit.cpp:1: includes "hardware/Unit.h" (hardware/)']),
    ("kernel code includes a client library",
     {"drivers/wave/Client.cpp": '#include "clientapi/fw/Api.h"\n'},
     1, ['drivers/wave/Client.cpp:1: includes "clientapi/fw/Api.h" (clientapi/)']),
    ("a folder named like a harness deeper down is kernel code all the same",
     {"drivers/wave/tests.cpp": '#include "mixer/model/Value.h"\n'},
     1, ['drivers/wave/tests.cpp:1: includes "mixer/model/Value.h" (mixer/)']),
    ("a comment opener inside a string hides nothing",
     {"platform/ui/Globs.cpp": 'const char* kAll = "/*";\nconst char kStar = \'/\';\n#include "asio/Driver.h"\n'},
     1, ['platform/ui/Globs.cpp:3: includes "asio/Driver.h" (asio/)']),
    ("every break is listed, not only the first",
     {"platform/ui/A.cpp": '#include "asio/Driver.h"\n', "hardware/B.cpp": '#include "consoles/Shell.h"\n'},
     1, ['platform/ui/A.cpp:1: includes "asio/Driver.h"', 'hardware/B.cpp:1: includes "consoles/Shell.h"',
         "2 include(s) break the layering"]),
]


def write_tree(folder, files):
    for path, text in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def run(script, root):
    result = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main(argv):
    if len(argv) != 2:
        print("usage: layout-test.py LAYOUT_SCRIPT")
        return 2
    script = argv[1]
    failures = 0
    for name, added, status, texts in CASES:
        with tempfile.TemporaryDirectory() as folder:
            write_tree(folder, {**CLEAN, **added})
            code, output = run(script, folder)
        missing = [text for text in texts if text not in output]
        if code != status or missing:
            failures += 1
            print("FAIL %s: exit %d (expected %d)%s\n%s" %
                  (name, code, status, "".join("\n  missing: " + t for t in missing), output))
        else:
            print("ok   %s" % name)
    # A root that is no tree to check is refused, never passed.
    with tempfile.TemporaryDirectory() as folder:
        write_tree(folder, {"platform/win32/types.h": "#pragma once\n"})
        code, output = run(script, folder)
        if code != 2 or "no hardware, drivers folder" not in output:
            failures += 1
            print("FAIL a tree without hardware/ and drivers/: exit %d\n%s" % (code, output))
        else:
            print("ok   a tree without hardware/ and drivers/ is refused")
        code, output = run(script, os.path.join(folder, "nowhere"))
        if code != 2:
            failures += 1
            print("FAIL a root that does not exist: exit %d\n%s" % (code, output))
        else:
            print("ok   a root that does not exist is refused")
    print("%d of %d cases failed" % (failures, len(CASES) + 2) if failures else "every case passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
