// The machine identity and the platform name against a temporary root.
#include "common/host/machine_identity.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/text/utf8.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::TempRoot;

// Checks how the machine's identifier, hardware address, local address, host name and platform
// name are found, mostly from files written under a temporary root. Each lookup reads its files
// again when called, so a test can change the tree between two calls. The host name and the local
// address come from the running machine, so their expected values are worked out at run time. This
// helper returns the kernel's name as raw bytes, which the caller repairs to UTF-8 before
// comparing.
std::string kernel_host_name() {
  std::ifstream in("/proc/sys/kernel/hostname");
  std::string name;
  std::getline(in, name);
  return name;
}

TEST(MachineIdentity, MachineIdFormsOfTheIdentifier) {
  struct Case {
    const char* machine_id;
    const char* expected;
  };
  // At least 32 characters are needed after trimming: the first 32 are put in capitals and split
  // 8-4-4-4-12, so the second id, 40 characters long, gives the same result as the first. A
  // shorter id is returned unchanged, still in small letters.
  const Case cases[] = {
      {"3f2a9c1e7b4d4e0f8a6b5c2d1e0f9a8b\n", "3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B"},
      {"  3f2a9c1e7b4d4e0f8a6b5c2d1e0f9a8b0123abcd \n", "3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B"},
      {"3f2a9c1e7b4d4e0f8a6b5c2d1e0f9a8\n", "3f2a9c1e7b4d4e0f8a6b5c2d1e0f9a8"},  // 31: as it is
      {"\n \n", "unknown"},
      {"\xff\xfe\n", "unknown"},  // not UTF-8
  };
  for (const auto& c : cases) {
    TempRoot root;
    const auto paths = root.host();
    root.write(paths.machine_id, c.machine_id);
    EXPECT_EQ(identity_system_uuid(paths), c.expected) << c.machine_id;
  }
  TempRoot root;
  EXPECT_EQ(identity_system_uuid(root.host()), "unknown");  // neither file
}

TEST(MachineIdentity, ProductUuidWinsUnlessUnsetOrUnreadable) {
  struct Case {
    const char* product_uuid;  // nullptr: no file
    const char* expected;
  };
  // A product UUID is returned as written, without capitals. Only the exact spelling "Not
  // Settable" counts as unset, so "not settable" passes as a value; blank text and a missing file
  // both lead on to the machine id.
  const Case cases[] = {
      {"4c4c4544-0042-3510-8051-b4c04f4d4e32\n", "4c4c4544-0042-3510-8051-b4c04f4d4e32"},
      {"Not Settable\n", "3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B"},
      {"not settable\n", "not settable"},
      {" \n", "3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B"},
      {nullptr, "3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    const auto paths = root.host();
    // The machine id is present in every case, so a fallback shows as its capital form and cannot
    // be confused with a product UUID.
    root.write(paths.machine_id, "3f2a9c1e7b4d4e0f8a6b5c2d1e0f9a8b\n");
    if (c.product_uuid) root.write(paths.dmi_product_uuid, c.product_uuid);
    EXPECT_EQ(identity_system_uuid(paths), c.expected) << (c.product_uuid ? c.product_uuid : "(none)");
  }
}

TEST(MachineIdentity, UnreadableProductUuidGivesTheMachineIdForm) {
  TempRoot root;
  const auto paths = root.host();
  root.write(paths.machine_id, "3f2a9c1e7b4d4e0f8a6b5c2d1e0f9a8b\n");
  // Readable by root alone, as on most systems; root itself reads every
  // file, so it is given a directory in the file's place instead.
  if (geteuid() == 0) {
    // A directory exists at the path but cannot be read as a file, which fails for root too.
    std::filesystem::create_directories(paths.dmi_product_uuid);
  } else {
    // A valid UUID that differs from the machine id, so the result tells which of the two was
    // used.
    root.write(paths.dmi_product_uuid, "4c4c4544-0042-3510-8051-b4c04f4d4e32\n");
    chmod(paths.dmi_product_uuid.c_str(), 0);
  }
  EXPECT_EQ(identity_system_uuid(paths), "3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B");
}

TEST(MachineIdentity, PrimaryMacIsTheFirstUsableInterface) {
  TempRoot root;
  const auto paths = root.host();
  EXPECT_EQ(identity_primary_mac(paths), "unknown");  // no listing
  // Passed over: lo by name, an empty and an all-zero address, a missing
  // address file. LO and lo0 are not skipped by name.
  root.write(paths.sys_class_net / "lo" / "address", "11:11:11:11:11:11\n");
  root.write(paths.sys_class_net / "empty" / "address", " \n");
  root.write(paths.sys_class_net / "zeros" / "address", "00:00:00:00:00:00\n");
  std::filesystem::create_directories(paths.sys_class_net / "noaddr");
  // Four interfaces are listed by now and none is usable, which gives the same answer as having no
  // listing.
  EXPECT_EQ(identity_primary_mac(paths), "unknown");
  root.write(paths.sys_class_net / "LO" / "address", "aa:bb:cc:dd:ee:ff\n");
  EXPECT_EQ(identity_primary_mac(paths), "AA:BB:CC:DD:EE:FF");
  // LO has to go before lo0 is added: the order of a directory listing is not fixed, so with both
  // present either could come first.
  std::filesystem::remove_all(paths.sys_class_net / "LO");
  // No line feed at the end this time; the address is accepted all the same and put in capitals.
  root.write(paths.sys_class_net / "lo0" / "address", "0a:1b:2c:3d:4e:5f");
  EXPECT_EQ(identity_primary_mac(paths), "0A:1B:2C:3D:4E:5F");
}

TEST(MachineIdentity, LocalAddressOfTheRoute) {
  // The loopback address is reached from itself, so this holds on a machine without a network.
  // Text that is not an IPv4 address gives "unknown" and no error.
  EXPECT_EQ(local_ipv4_toward("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(local_ipv4_toward("not an address"), "unknown");
}

TEST(MachineIdentity, WholeRecordInOrderWithThePlatformAsPassed) {
  TempRoot root;
  const auto paths = root.host();
  root.write(paths.machine_id, "3f2a9c1e7b4d4e0f8a6b5c2d1e0f9a8b\n");
  root.write(paths.sys_class_net / "eth0" / "address", "aa:bb:cc:dd:ee:ff\n");
  // An empty platform is kept empty and not replaced by a detected name; the caller decides what
  // is recorded.
  const auto identity = machine_identity(paths, "");
  EXPECT_EQ(identity.hostname, repair_utf8(kernel_host_name()));
  EXPECT_EQ(identity.primary_mac, "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(identity.system_uuid, "3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B");
  // Compared with a second lookup, because the address depends on the machine the test runs on.
  EXPECT_EQ(identity.local_ip, local_ipv4_toward(kRouteProbeAddress));
  EXPECT_EQ(identity.platform, "");
  EXPECT_EQ(machine_identity(paths, "linux_gui").platform, "linux_gui");
}

TEST(PlatformName, InstalledWhenTheProgramPathExists) {
  TempRoot root;
  const auto paths = root.host();
  EXPECT_EQ(platform_name(paths), "linux");
  // The parent must exist first, as create_symlink does not create directories.
  std::filesystem::create_directories(paths.gui_program.parent_path());
  std::filesystem::create_symlink(root.path() / "missing", paths.gui_program);
  EXPECT_EQ(platform_name(paths), "linux");  // dangling link
  // Removes the link itself and frees the path, since create_symlink fails where an entry already
  // exists. The check follows links: the same path counts as installed once its target exists.
  std::filesystem::remove(paths.gui_program);
  root.write(root.path() / "real-program", "x");
  std::filesystem::create_symlink(root.path() / "real-program", paths.gui_program);
  EXPECT_EQ(platform_name(paths), "linux_gui");
  std::filesystem::remove(paths.gui_program);
  std::filesystem::create_directories(paths.gui_program);
  EXPECT_EQ(platform_name(paths), "linux_gui");  // any kind of file
}

}  // namespace
}  // namespace quorel
