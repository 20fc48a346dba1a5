/*
 * Builds an emulated PC with the demo on it and counts the frames a scene shows. A port recorder
 * raises frames_ at the retrace waits, and a wrapper around the keyboard interrupt reports that
 * count to the watcher before the BIOS answers.
 */
#include "demo/scene_rig.h"

#include "platform/memory_map.h"

namespace zv::demo::testing {

namespace {
PcConfig configFor(const std::string& dosDirectory) {
  PcConfig config;
  config.dosDirectory = dosDirectory;
  config.environment = std::vector<std::string>{};
  config.standardOutput = [](std::string_view) {};  // a run-time error's message
  return config;
}
}  // namespace

SceneRig::SceneRig(const std::string& dosDirectory) : pc(configFor(dosDirectory)), demo(pc.machine, pc.data) {
  // A retrace wait ends at the read that first sees bit 3 set.
  pc.machine.portBus().setRecorder([this](const PortAccess& a) {
    if (a.kind != PortAccess::Kind::In8 || a.port != 0x3DA) return;
    bool bit = (a.value & 0x08) != 0;
    // Only a change from 0 to 1 counts, so repeated reads within one retrace add one frame.
    if (bit && !retraceBit_) ++frames_;
    retraceBit_ = bit;
  });
  FarPtr bios = pc.machine.vector(0x16);
  pc.machine.setVector(0x16, pc.machine.registerNative([this, bios](Regs& r) {
    bool keyTest = r.ah() == 0x01 || r.ah() == 0x11;
    // Both counters start at 0, so the watcher is not called before the first frame.
    if (keyTest && watcher_ && frames_ != watchedFrame_) {
      watchedFrame_ = frames_;
      watcher_(frames_);
    }
    // Runs after the watcher, so a key it pushes is seen by this same test.
    pc.machine.callFar(bios, r);
  }));

  demo.fontTable = demo.screen.GetFontTable();
  demo.drawBuffer = demo.heap.GetMem(kScreenBufferSize);
  demo.backgroundBuffer = demo.heap.GetMem(kScreenBufferSize);
  demo.screen.SetVideoMode(0x13);
}

std::vector<std::uint8_t> SceneRig::bytes(FarPtr at, std::uint32_t n) const {
  auto span = pc.machine.memory().span(at.linear(), n);
  return {span.begin(), span.end()};
}

std::vector<std::uint8_t> SceneRig::screen() const {
  return bytes(FarPtr::fromLinear(memory_map::kVgaFrame), kScreenBufferSize);
}

}  // namespace zv::demo::testing
