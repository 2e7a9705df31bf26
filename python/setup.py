"""Builds partrank._core: the bindings in src/partrank/_core.cpp with the clustering library's own
sources and the front sorting of frontrank compiled in, so that the module needs no installed
library. The sources and the flags of exact doubles are those that cmake/sources.cmake lists for
every build; the library's files are compiled as its CMake build compiles them (-O3, threads over
POSIX threads). The module exports only its init function, so the library's names never meet
another copy of them."""
import concurrent.futures
import glob
import os
import re

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def cmake_lists():
    """The lists of cmake/sources.cmake, where the builds keep the library's sources and the flags
    of exact doubles: set(NAME ...), list(APPEND NAME ...) and file(GLOB NAME ... pattern), where
    a word ${NAME} stands for a list set before."""
    text = re.sub(r"#.*", "", open(os.path.join(ROOT, "cmake", "sources.cmake")).read())
    lists = {}
    for command, arguments in re.findall(r"(\w+)\(([^)]*)\)", text):
        words = []
        for word in arguments.split():
            named = re.fullmatch(r"\$\{(\w+)\}", word)
            words.extend(lists[named.group(1)] if named and named.group(1) in lists else [word])
        if command == "set":
            lists[words[0]] = words[1:]
        elif command == "list" and words[0] == "APPEND":
            lists.setdefault(words[1], []).extend(words[2:])
        elif command == "file" and words[0] == "GLOB":
            pattern = words[-1].replace("${PROJECT_SOURCE_DIR}/", "")
            lists[words[1]] = sorted(os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, pattern)))
    for name in ("EXACT_FLOAT_FLAGS", "LIBRARY_SOURCES", "frontrank_SOURCES"):
        if not lists.get(name):
            raise SystemExit(f"cmake/sources.cmake of {ROOT} sets no {name}: build from a checkout")
    return lists


LISTS = cmake_lists()


def sources():
    """The bindings, the library's sources and the front sorting (frontrank's sources but its
    entry point), as paths relative to this folder."""
    library = LISTS["LIBRARY_SOURCES"]
    fronts = [s for s in LISTS["frontrank_SOURCES"][1:] if s not in library]
    return ["src/partrank/_core.cpp"] + [os.path.relpath(os.path.join(ROOT, s), HERE) for s in library + fronts]


# Python's own compiler flags add -fwrapv and a stack protector, which the library's build has not
# and which slow its loops; the library never throws and uses no run-time type information.
LIBRARY_FLAGS = ["-fno-wrapv", "-fno-stack-protector", "-fno-exceptions", "-fno-rtti"]


class ParallelBuildExt(build_ext):
    """Compiles the sources of an extension side by side (the library has two dozen files), the
    library's own with the flags of its CMake build."""

    def build_extension(self, ext):
        compile_one = self.compiler.compile
        jobs = int(os.environ.get("PARTRANK_BUILD_JOBS", os.cpu_count() or 1))

        def flags(source, kwargs):
            if source.startswith("src"):
                return kwargs
            return dict(kwargs, extra_postargs=list(kwargs.get("extra_postargs") or []) + LIBRARY_FLAGS)

        def compile_all(srcs, *args, **kwargs):
            # The compiler's own directory creation is not safe from several threads at once.
            for obj in self.compiler.object_filenames(srcs, output_dir=kwargs.get("output_dir")):
                os.makedirs(os.path.dirname(obj), exist_ok=True)
            with concurrent.futures.ThreadPoolExecutor(max(1, jobs)) as pool:
                parts = pool.map(lambda s: compile_one([s], *args, **flags(s, kwargs)), srcs)
                return [obj for objs in parts for obj in objs]

        self.compiler.compile = compile_all
        try:
            super().build_extension(ext)
        finally:
            self.compiler.compile = compile_one


def headers():
    """The headers the sources include: a change to one rebuilds the module."""
    return [os.path.relpath(path, HERE) for d in ("cluster", "common", "frontrank")
            for path in sorted(glob.glob(os.path.join(ROOT, d, "*.h")))]


core = Pybind11Extension(
    "partrank._core",
    sources(),
    depends=headers(),
    include_dirs=[os.path.join(ROOT, d) for d in ("cluster", "common", "frontrank")],
    cxx_std=20,
    extra_compile_args=["-O3", "-Wall", "-Wextra", "-pthread"] + LISTS["EXACT_FLOAT_FLAGS"],
    extra_link_args=["-pthread", "-Wl,--version-script=" + os.path.join(HERE, "src", "partrank", "exports.map")],
)

# The library's sources lie outside this folder: they are compiled in, never packaged as data.
setup(package_dir={"": "src"}, packages=["partrank"], include_package_data=False, ext_modules=[core],
      cmdclass={"build_ext": ParallelBuildExt})
