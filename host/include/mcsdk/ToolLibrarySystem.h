#pragma once
// Tool library files (".tooldb", SQLite in the schema of host/schema/tooldb.sql).
//
// One instance holds at most one open library. Every call answers true on success and
// false on failure, never throws, and never leaves a half-written change behind (each
// write is one transaction). Lists come in the library's stable order: the order in
// which the items were first added; updating an item keeps its place.
#include <memory>
#include <string>
#include <vector>

#include "mcsdk/TlObjects.h"

class ToolLibrarySystem {
 public:
  ToolLibrarySystem();
  ~ToolLibrarySystem();
  ToolLibrarySystem(const ToolLibrarySystem&) = delete;
  ToolLibrarySystem& operator=(const ToolLibrarySystem&) = delete;

  // Opens an existing library. A missing file is never created unless `createIfMissing`
  // (then it gets the schema); a file that is not a tool library gives false.
  // `readOnly` opens it without write access. Closes a library opened before.
  bool OpenLibrary(const std::string& path, bool createIfMissing = false, bool readOnly = false);
  // Closes the open library; false when none was open.
  bool CloseLibrary();
  bool IsOpen() const;
  const std::string& GetPath() const;

  // How long each call waits for a library that another connection holds locked (default
  // 10 s), from the next open on and for the library open now; 0 or less: no wait.
  void SetBusyTimeout(int ms);

  // Makes `path` a new, empty tool library. Only a path that names nothing is taken: an
  // existing file (a library, a part-tools file, any other file) and a symbolic link give
  // false and stay as they are. Does not open the library.
  bool CreateNewLibrary(const std::string& path);

  // Replace `out` with the library's items. False (and `out` empty) without an open
  // library or when the file cannot be read. Assemblies carry their main tool and holder;
  // a tool that is the main tool of several assemblies is one shared object in one call.
  // `defaultsOnly`: only the assemblies marked as default assemblies.
  bool GetAllTlAssemblies(std::vector<std::shared_ptr<TlAssembly>>& out, bool defaultsOnly = false);
  bool GetAllTlToolMills(std::vector<std::shared_ptr<TlToolMill>>& out);
  bool GetAllTlHolders(std::vector<std::shared_ptr<TlHolder>>& out);
  bool GetAllTlManufacturers(std::vector<std::shared_ptr<TlManufacturer>>& out);

  // Add: an object whose id the library does not hold yet (an assembly, a mill tool, a
  // holder or a manufacturer); what it owns or references (tool, holder, operation
  // parameters, coolant, manufacturer) is written too, replacing rows with the same ids.
  // False when the id is taken or the object is of another kind.
  bool Add(const std::shared_ptr<TlObject>& object);
  // Update: writes the object over the row with its id; a missing item is added.
  bool Update(const std::shared_ptr<TlObject>& object);
  // Delete by the object's id. An assembly takes its tool and holder along unless
  // another assembly uses them; a tool takes along the assemblies that carry it.
  // False when the library does not hold the id.
  bool Delete(const std::shared_ptr<TlObject>& object);

  // Finds an object by id (assembly, mill tool, holder or manufacturer); empty if none.
  std::shared_ptr<TlObject> Find(const TlID& id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
