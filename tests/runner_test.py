"""The WebAssembly module's runner for Node, as a release holds it beside the
module: started through a symbolic link from another folder, it runs the
module on the ordinary example; with no module beside it, it says why on
standard error and fails, rather than print nothing and report success.

Usage: runner_test.py NODE RELEASE_FOLDER   (the build's web/, holding
age_calculator-VERSION-wasm32-wasi.mjs and .wasm)
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from age_calculator_tools import dialogue

NODE = sys.argv[1]
RELEASED = pathlib.Path(sys.argv[2])


class Runner(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = pathlib.Path(scratch.name)
        self.release = self.scratch / "release"
        self.release.mkdir()
        for path in RELEASED.glob("age_calculator-*-wasm32-wasi.*"):
            shutil.copy(path, self.release)
        runner = next(self.release.glob("*.mjs"))
        self.link = self.scratch / "link" / runner.name
        self.link.parent.mkdir()
        self.link.symlink_to(runner)
        self.elsewhere = self.scratch / "elsewhere"
        self.elsewhere.mkdir()

    def run_through_link(self):
        return subprocess.run([NODE, str(self.link)], input=dialogue.ORDINARY_ANSWERS,
                              capture_output=True, cwd=self.elsewhere, timeout=60,
                              check=False)

    def test_runs_the_module_through_a_link_from_another_folder(self):
        result = self.run_through_link()
        self.assertEqual(result.stdout.decode(),
                         dialogue.piped_transcript(dialogue.ORDINARY_AGE))
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_without_its_module_says_why_and_fails(self):
        next(self.release.glob("*.wasm")).unlink()
        result = self.run_through_link()
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"")
        self.assertRegex(result.stderr.decode(),
                         r"^age_calculator: cannot run \S+\.wasm under Node v\d+")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
