// What a plug-in file shows its host, read from its dynamic section: its kind (a shared object
// of this machine's class), exactly mexFunction and the version entry point of its API defined at
// version MEX, exactly the libraries it needs, the host calls it imports under MATLAB's names, no
// search path and no text relocation; and the values its version entry point gives.
//   32-bit MATLAB (API 700): mexVersion, returning "MATLAB R14 native"; libmx, libmex, libmat.
//   64-bit MATLAB (API 730): mexfilerequiredapiversion, writing 0x2017b and 0x07300000; libmx and
//   libmex; mxCreateDoubleMatrix_730, and no name of another API (_700, or _800: interleaved).
// Both need libm and libc beside the host's libraries and nothing else: no C++ runtime, no
// libgcc_s, no OpenMP runtime. The sanitizer builds add their runtimes, which are allowed there.
#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "exports.h"
#include "harness.h"

namespace mexglx {
namespace {

// The dynamic symbol table of an ELF file of this machine's class, with versions and NEEDED.
struct Dynamic {
  bool ok = false;
  std::string error;
  std::set<std::string> defined, imported, needed, versions;  // versions: defined, not the base
  std::set<std::string> unversioned;  // defined symbols without a version of MEX
  bool runpath = false, textrel = false;
};

template <class T>
const T* at(const std::string& file, std::size_t offset) {
  return offset + sizeof(T) <= file.size() ? reinterpret_cast<const T*>(file.data() + offset)
                                           : nullptr;
}

Dynamic read(const std::string& path) {
  Dynamic d;
  std::ifstream in(path, std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto* eh = at<ElfW(Ehdr)>(file, 0);
  const unsigned char myclass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  const unsigned mymachine = sizeof(void*) == 8 ? EM_X86_64 : EM_386;
  if (!eh || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != myclass ||
      eh->e_machine != mymachine || eh->e_type != ET_DYN) {
    d.error = "not a shared object of this machine's class";
    return d;
  }
  const ElfW(Shdr)* sections = at<ElfW(Shdr)>(file, eh->e_shoff);
  if (!sections || eh->e_shoff + eh->e_shnum * sizeof(ElfW(Shdr)) > file.size()) {
    d.error = "no section table";
    return d;
  }
  auto str = [&](const ElfW(Shdr)& table, std::size_t i) {
    return std::string(file.c_str() + table.sh_offset + i);
  };
  const ElfW(Shdr)* dynsym = nullptr;
  const ElfW(Half)* versym = nullptr;
  std::vector<std::string> names(1);  // version index -> name of the versions defined here
  for (int s = 0; s < eh->e_shnum; s++) {
    const ElfW(Shdr)& sh = sections[s];
    if (sh.sh_type == SHT_DYNSYM) dynsym = &sh;
    if (sh.sh_type == SHT_GNU_versym) versym = at<ElfW(Half)>(file, sh.sh_offset);
    if (sh.sh_type == SHT_GNU_verdef) {
      std::size_t off = sh.sh_offset;
      for (unsigned v = 0; v < sh.sh_info; v++) {
        const auto* def = at<ElfW(Verdef)>(file, off);
        const auto* aux = at<ElfW(Verdaux)>(file, off + def->vd_aux);
        if (names.size() <= def->vd_ndx) names.resize(def->vd_ndx + 1);
        names[def->vd_ndx] = str(sections[sh.sh_link], aux->vda_name);
        if (!(def->vd_flags & VER_FLG_BASE)) d.versions.insert(names[def->vd_ndx]);
        off += def->vd_next;
      }
    }
    if (sh.sh_type == SHT_DYNAMIC) {
      for (std::size_t off = sh.sh_offset; off < sh.sh_offset + sh.sh_size; off += sizeof(ElfW(Dyn))) {
        const auto* dyn = at<ElfW(Dyn)>(file, off);
        if (dyn->d_tag == DT_NEEDED) d.needed.insert(str(sections[sh.sh_link], dyn->d_un.d_val));
        d.runpath |= dyn->d_tag == DT_RUNPATH || dyn->d_tag == DT_RPATH;
        d.textrel |= dyn->d_tag == DT_TEXTREL ||
                     (dyn->d_tag == DT_FLAGS && (dyn->d_un.d_val & DF_TEXTREL));
      }
    }
  }
  if (!dynsym || !versym) {
    d.error = "no versioned dynamic symbol table";
    return d;
  }
  const std::size_t count = dynsym->sh_size / sizeof(ElfW(Sym));
  for (std::size_t i = 1; i < count; i++) {
    const auto* sym = at<ElfW(Sym)>(file, dynsym->sh_offset + i * sizeof(ElfW(Sym)));
    const std::string name = str(sections[dynsym->sh_link], sym->st_name);
    if (sym->st_shndx == SHN_UNDEF) {
      // The binding is the high four bits of st_info in both classes.
      if ((sym->st_info >> 4) != STB_WEAK) d.imported.insert(name);
      continue;
    }
    const unsigned v = versym[i] & 0x7fff;
    // The version node itself appears as an absolute symbol of its own name.
    if (sym->st_shndx == SHN_ABS && v < names.size() && names[v] == name) continue;
    d.defined.insert(name);
    if (v >= names.size() || names[v] != "MEX" || (versym[i] & 0x8000)) d.unversioned.insert(name);
  }
  d.ok = true;
  return d;
}

std::string list(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& x : s) out += (out.empty() ? "" : " ") + x;
  return out;
}

}  // namespace

void checkexports(const Plugin& p) {
  const Dynamic d = read(p.path);
  check(d.ok, p.name + " is a shared object", d.error);
  if (!d.ok) return;

#if HOST_MATLAB_API == 730
  const char* version = "mexfilerequiredapiversion";
  const std::set<std::string> needs{"libmx.so", "libmex.so", "libm.so.6", "libc.so.6"};
  const char* create = "mxCreateDoubleMatrix_730";
#else
  const char* version = "mexVersion";
  const std::set<std::string> needs{"libmx.so", "libmex.so", "libmat.so", "libm.so.6",
                                    "libc.so.6"};
  const char* create = "mxCreateDoubleMatrix_700";
#endif
  const std::set<std::string> entries{"mexFunction", version};
  check(d.defined == entries, p.name + " exports exactly mexFunction and " + version,
        list(d.defined));
  check(d.versions == std::set<std::string>{"MEX"} && d.unversioned.empty(),
        p.name + " exports them at version MEX", list(d.versions) + " / " + list(d.unversioned));

#ifdef MEXGLX_SANITIZED
  bool recorded = true;
  for (const std::string& lib : needs) recorded &= d.needed.count(lib) != 0;
#else
  const bool recorded = d.needed == needs;
#endif
  check(recorded, p.name + " needs exactly " + list(needs), list(d.needed));

  // Part of the interface every plug-in imports, and everything of the host it may import.
  const std::set<std::string> required{"mxIsDouble", "mxGetM", "mxGetN", "mxGetPr", create,
                                       "mexErrMsgTxt"};
  const std::set<std::string> declared{"mxIsDouble",  "mxIsSparse", "mxIsNumeric",
                                       "mxIsLogical", "mxGetM",     "mxGetN",
                                       "mxGetPr",     "mxGetScalar", "mxGetNumberOfElements",
                                       create,        "mexErrMsgTxt"};
  std::set<std::string> host, missing, unknown;
  for (const std::string& name : d.imported)
    if (name.rfind("mx", 0) == 0 || name.rfind("mex", 0) == 0) host.insert(name);
  for (const std::string& name : required)
    if (!host.count(name)) missing.insert(name);
  for (const std::string& name : host)
    if (!declared.count(name)) unknown.insert(name);
  check(missing.empty() && unknown.empty(), p.name + " imports the host calls by MATLAB's names",
        "missing " + list(missing) + "; unknown " + list(unknown));
  check(!d.runpath && !d.textrel, p.name + " has no search path and no text relocation");

#if HOST_MATLAB_API == 730
  unsigned release = 0, api = 0;
  if (p.apiversion) p.apiversion(&release, &api);
  check(release == 0x2017b && api == 0x07300000,
        p.name + " mexfilerequiredapiversion gives 0x2017b and 0x07300000");
#else
  check(p.version && std::strcmp(p.version(), "MATLAB R14 native") == 0,
        p.name + " mexVersion is \"MATLAB R14 native\"");
#endif
}

}  // namespace mexglx
