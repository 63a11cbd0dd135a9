// Where each stored parameter of a USB interface lives in the interface's
// parameter image: quadlets 0 to 423, three header quadlets (format 3, the
// checksum, the count 421) and 421 parameter quadlets. A parameter takes a
// whole quadlet (its float's bit pattern) or one bit of a flag quadlet (set
// when its value is exactly 1.0). The same map turns a Device's Values into
// an image, checks and applies an image, keeps one quadlet up to date when
// a parameter changes and resets the stored parameters to their defaults.
// Only parameters the Device owns (Device::IsOwnParam) are stored. UI
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mixer/model/params/ParamID.h"

class Device;

class PresetParamMap {
 public:
  struct Entry {
    int32_t fQuadlet;
    int32_t fBit;  // -1: the whole quadlet holds the float
  };
  // Quadlet index to word.
  using Image = std::map<int32_t, uint32_t>;
  // Told of every parameter an applied image sets.
  using ApplyCallback = void (*)(ParamID id, float value, void* context);

  static constexpr uint32_t kFormat = 3;
  static constexpr uint32_t kFirstParamQuadlet = 3;
  static constexpr uint32_t kParamQuadlets = 421;
  static constexpr uint32_t kImageQuadlets = kFirstParamQuadlet + kParamQuadlets;  // 424
  // Entries at or past this quadlet are never applied or reset.
  static constexpr int32_t kStoreQuadlets = 1000;
  static constexpr int32_t kRefusedFormat = -1;
  static constexpr int32_t kRefusedChecksum = -2;

  // Clears the map and builds it.
  void Build();
  size_t Size() const { return fEntries.size(); }
  const std::map<ParamID, Entry>& Entries() const { return fEntries; }
  // The entry of a parameter; false when it is not in the map.
  bool Find(ParamID id, Entry* entry) const;
  bool IsBitParam(ParamID id) const;

  // Writes the quadlets of every stored parameter whose Value exists into
  // the image; answers the number of quadlets written.
  uint32_t Capture(Device* device, Image& image) const;
  // The sum of the quadlets Capture writes.
  uint32_t Checksum(Device* device) const;
  // The sum of the image's words at the quadlets Capture would write.
  uint32_t ImageChecksum(Device* device, const uint32_t* words, size_t count) const;
  // Builds the map and the whole image (quadlets 0 to 423 in order) into
  // the two lists; answers the number of quadlets.
  uint32_t MakeImage(Device* device, std::vector<uint32_t>& indices, std::vector<uint32_t>& words);
  // Sets every stored parameter from the image and tells the callback;
  // answers the count, or kRefusedFormat / kRefusedChecksum with nothing
  // changed.
  static int32_t ApplyImage(ApplyCallback callback, const PresetParamMap& map, Device* device,
                            const uint32_t* words, size_t count, void* context);
  // Brings the parameter's quadlet in the image up to date (a flag quadlet
  // from all its parameters); answers the quadlet, -1 when the parameter is
  // not stored or not in the map.
  int32_t PackParam(Device* device, ParamID id, Image& image) const;
  // Sets every stored parameter to its default as a user change (undo,
  // hardware); answers how many.
  uint32_t ResetToDefaults(Device* device) const;

  // Diagnostic listings: the map by quadlet, and an image against the
  // Device (the differing parameters).
  std::string Listing() const;
  std::string CompareListing(Device* device, const uint32_t* words, size_t count) const;

 private:
  bool IsStored(Device* device, ParamID id) const;
  void AddFloat(ParamID id);
  void AddBit(ParamID id);
  void EndFlags();
  void AddInputBands(uint32_t kind, uint32_t channel);

  std::map<ParamID, Entry> fEntries;
  // The parameters of each quadlet, in the order they were handed out.
  std::map<int32_t, std::vector<ParamID>> fByQuadlet;
  int32_t fNext = int32_t(kFirstParamQuadlet);
  int32_t fFlagBit = -1;
};
