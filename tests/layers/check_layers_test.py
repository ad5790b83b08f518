#!/usr/bin/env python3
"""Runs scripts/check-layers on planted fixture trees: it must pass a clean tree
and fail on a cycle, on a folder missing from the order, on a private header
included from outside and on an allowance nothing uses any more."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZQ_SOURCE_TREE",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE, "scripts", "check-layers")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "layers")


def run(root, order):
    return subprocess.run([sys.executable, SCRIPT, "--root", root, "--order", order],
                          capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def fixture(self, name):
        return os.path.join(FIXTURES, name), os.path.join(FIXTURES, name, "order")

    def with_order(self, text):
        fd, path = tempfile.mkstemp(suffix=".order")
        with os.fdopen(fd, "w") as f:
            f.write(text)
        self.addCleanup(os.remove, path)
        return path

    def test_clean_tree_passes(self):
        result = run(*self.fixture("clean"))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, "")

    def test_cycle_fails_naming_file_and_include(self):
        result = run(*self.fixture("cycle"))
        self.assertEqual(result.returncode, 1)
        self.assertIn('low/lower.h:2: #include "high/upper.h": upward include (low -> high)',
                      result.stdout)
        self.assertNotIn("high/upper.h:", result.stdout)

    def test_same_layer_include_fails(self):
        root, _ = self.fixture("cycle")
        result = run(root, self.with_order("layer: low high\n"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("same layer include (low -> high)", result.stdout)
        self.assertIn("same layer include (high -> low)", result.stdout)

    def test_allowed_edge_passes_and_stale_allowance_fails(self):
        root, _ = self.fixture("cycle")
        order = "layer: low\nlayer: high\nallow: low -> high  waits for its move\n"
        self.assertEqual(run(root, self.with_order(order)).returncode, 0)
        clean, _ = self.fixture("clean")
        result = run(clean, self.with_order(order + "public: low/api\n"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("allowed edge low -> high is no longer used", result.stdout)

    def test_private_header_from_outside_fails(self):
        result = run(*self.fixture("private"))
        self.assertEqual(result.returncode, 1)
        self.assertIn('high/user.h:2: #include "low/inner/detail.h": private header of low/',
                      result.stdout)

    def test_folder_outside_the_order_fails(self):
        tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tree)
        shutil.copytree(os.path.join(FIXTURES, "clean"), os.path.join(tree, "src"))
        os.mkdir(os.path.join(tree, "src", "stray"))
        result = run(os.path.join(tree, "src"), os.path.join(tree, "src", "order"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("stray/: folder has no place in the order", result.stdout)

    def test_apart_folder_includes_nothing_of_the_layers(self):
        root, _ = self.fixture("cycle")
        result = run(root, self.with_order("layer: high\napart: low\n"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("upward include (low -> high)", result.stdout)
        self.assertNotIn("(high -> low)", result.stdout)


if __name__ == "__main__":
    unittest.main()
