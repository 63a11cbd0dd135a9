#include <gtest/gtest.h>

#include "platform/mxf/MDObject.h"
#include "platform/mxf/Metadata.h"
#include "platform/mxf/testing/MxfTestSupport.h"

namespace mxflib {
namespace {

using testing::Hex;

class MDObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadDictionary()); }
};

TEST_F(MDObjectTest, SetsExistOnlyWithTheDictionaryLoaded) {
  UnloadDictionary();
  EXPECT_FALSE(DictionaryLoaded());
  EXPECT_EQ(MDObject::New(CDCIEssenceDescriptor_UL), nullptr);
  EXPECT_EQ(Metadata().Object, nullptr);
  ASSERT_TRUE(LoadDictionary());
  MDObjectPtr descriptor = MDObject::New(CDCIEssenceDescriptor_UL);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->Name(), "CDCIEssenceDescriptor");
  EXPECT_EQ(MDObject::New(UL{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x7F, 0x00}),
            nullptr);
  EXPECT_EQ(descriptor->AddChild("NoSuchProperty"), nullptr);
  // Instance IDs are the set's own: set once, never as a property.
  EXPECT_EQ(descriptor->AddChild("InstanceUID"), nullptr);
  EXPECT_NE(descriptor->GetInstanceUID(), MDObject::New(CDCIEssenceDescriptor_UL)->GetInstanceUID());
}

TEST_F(MDObjectTest, PropertiesFromTextAndTheirBytes) {
  MDObjectPtr descriptor = MDObject::New("AES3PCMDescriptor");
  MDObjectPtr identification = MDObject::New(Identification_UL);
  struct Case {
    MDObjectPtr set;
    const char* property;
    const char* text;
    const char* bytes;
    const char* back;
  } cases[] = {
      {descriptor, "SampleRate", "30000/1001", "00 00 75 30 00 00 03 E9", "30000/1001"},
      {descriptor, "AudioSamplingRate", "48000", "00 00 BB 80 00 00 00 01", "48000/1"},
      {descriptor, "QuantizationBits", "24", "00 00 00 18", "24"},
      {descriptor, "BlockAlign", "3", "00 03", "3"},
      {descriptor, "Locked", "true", "01", "true"},
      {descriptor, "ContainerDuration", "-1", "FF FF FF FF FF FF FF FF", "-1"},
      {descriptor, "EssenceContainer", "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.04.00",
       "06 0E 2B 34 04 01 01 01 0D 01 03 01 02 06 04 00", "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.04.00"},
      {identification, "CompanyName", "ZARN", "00 5A 00 41 00 52 00 4E", "ZARN"},
      {identification, "ToolkitVersion", "\"1.0.0.0.1\"", "00 01 00 00 00 00 00 00 00 01", "1.0.0.0.1"},
      {identification, "ModificationDate", "2026-12-17 18:51:04.500", "07 EA 0C 11 12 33 04 7D",
       "2026-12-17 18:51:04.500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    ASSERT_TRUE(c.set->SetString(c.property, c.text));
    Bytes value = c.set->Child(c.property)->WriteValue();
    EXPECT_EQ(Hex(value.data(), value.size()), c.bytes);
    EXPECT_EQ(c.set->GetString(c.property), c.back);
  }
  EXPECT_FALSE(descriptor->SetString("QuantizationBits", "twenty"));
  EXPECT_FALSE(descriptor->SetString("EssenceContainer", "06.0e"));
  EXPECT_FALSE(descriptor->SetString("SampleRate", "x/1"));

  MDObjectPtr picture = MDObject::New("CDCIEssenceDescriptor");
  ASSERT_TRUE(picture->SetString("AspectRatio", "16/9"));
  EXPECT_EQ(picture->Child("AspectRatio")->GetInt("Numerator"), 16);
  EXPECT_EQ(picture->Child("AspectRatio")->GetInt("Denominator"), 9);
  MDObjectPtr lineMap = picture->AddChild("VideoLineMap");
  lineMap->AddChild()->SetInt(21);
  lineMap->AddChild()->SetInt(584);
  Bytes value = lineMap->WriteValue();
  EXPECT_EQ(Hex(value.data(), value.size()), "00 00 00 02 00 00 00 04 00 00 00 15 00 00 02 48");
  // The same property again is the same child.
  EXPECT_EQ(picture->AddChild("VideoLineMap"), lineMap);
  EXPECT_EQ(picture->Children().size(), 2u);
}

TEST_F(MDObjectTest, SetsAreLocalSetsWithTheirReferencesById) {
  MDObjectPtr package = MDObject::New("SourcePackage");
  MDObjectPtr descriptor = MDObject::New(CDCIEssenceDescriptor_UL);
  EXPECT_TRUE(descriptor->IsA(GenericPictureEssenceDescriptor_UL));
  EXPECT_TRUE(descriptor->IsA(FindSetType("FileDescriptor")->Key));
  EXPECT_FALSE(package->IsA(GenericPictureEssenceDescriptor_UL));
  ASSERT_TRUE(package->AddChild("Descriptor")->MakeRef(descriptor));
  // A reference to a set only.
  EXPECT_FALSE(package->AddChild("Descriptor")->MakeRef(package->Child("Descriptor")));
  EXPECT_EQ(package->Child("Descriptor")->GetLink(), descriptor);
  EXPECT_EQ(package->StrongChildren(), std::vector<MDObjectPtr>{descriptor});

  Bytes set = package->WriteSet();
  auto items = testing::ReadKlvItems(set);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Key, FindSetType("SourcePackage")->Key);
  EXPECT_EQ(items[0].LengthSize, 4u);
  const uint8_t* value = &set[items[0].ValueOffset()];
  EXPECT_EQ(Hex(value, 4), "3C 0A 00 10");
  EXPECT_TRUE(std::equal(value + 4, value + 20, package->GetInstanceUID().bytes.begin()));
  EXPECT_EQ(Hex(value + 20, 4), "47 01 00 10");
  EXPECT_TRUE(std::equal(value + 24, value + 40, descriptor->GetInstanceUID().bytes.begin()));
  EXPECT_EQ(items[0].Length, 40u);

  // A weak reference does not keep its target.
  MDObjectPtr preface = MDObject::New("Preface");
  {
    MDObjectPtr other = MDObject::New("SourcePackage");
    preface->AddChild("PrimaryPackage")->MakeRef(other);
    EXPECT_EQ(preface->Child("PrimaryPackage")->GetLink(), other);
  }
  EXPECT_EQ(preface->Child("PrimaryPackage")->GetLink(), nullptr);
}

TEST_F(MDObjectTest, MetadataWritesPrimerAndEveryReachableSetOnce) {
  Metadata metadata;
  ASSERT_NE(metadata.Object, nullptr);
  metadata.SetOP(Labels::OPAtom);
  metadata.AddEssenceType(AES3ClipContainerLabel());
  metadata.AddEssenceType(AES3ClipContainerLabel());
  UMIDPtr materialID = MakeUMID(0x0D);
  UMIDPtr fileID = MakeUMID(0x08);
  EXPECT_EQ(materialID->bytes[10], 0x0D);
  EXPECT_EQ(Hex(materialID->bytes.data(), 4), "06 0A 2B 34");
  PackagePtr material = metadata.AddMaterialPackage("", materialID);
  TrackPtr track = material->AddSoundTrack(1, Rational{48000, 1}, "", 2);
  SourceClipPtr clip = track->AddSourceClip();
  ASSERT_TRUE(clip->MakeLink(fileID, 2, 0));
  clip->SetDuration(48000);
  EXPECT_EQ(track->Sequence->GetInt("Duration"), 48000);
  EXPECT_EQ(clip->GetDuration(), 48000);
  PackagePtr file = metadata.AddFilePackage(0, "", fileID);
  ASSERT_TRUE(metadata.AddEssenceContainerData(fileID, 2, 1));
  metadata.SetPrimaryPackage(file);
  MDObjectPtr identification = MDObject::New(Identification_UL);
  metadata.UpdateGenerations(identification, "2026-12-17 10:00:00.000");
  metadata.UpdateGenerations(identification, "2026-12-17 10:00:01.000");
  EXPECT_EQ(metadata.Object->Child("Identifications")->Children().size(), 1u);
  EXPECT_EQ(metadata.Object->Child("EssenceContainers")->Children().size(), 1u);
  EXPECT_EQ(metadata.Object->GetString("LastModifiedDate"), "2026-12-17 10:00:01.000");

  Bytes bytes = metadata.Write();
  auto items = testing::ReadKlvItems(bytes);
  ASSERT_GE(items.size(), 2u);
  ASSERT_EQ(items[0].Key, Labels::PrimerPack);
  const uint8_t* primer = &bytes[items[0].ValueOffset()];
  uint32_t entries = GetU32(primer);
  EXPECT_EQ(GetU32(primer + 4), 18u);
  EXPECT_EQ(items[0].Length, 8 + 18u * entries);
  // The primer maps each tag used to its UL, in tag order.
  bool sawTrackID = false;
  for (uint32_t e = 0; e < entries; ++e) {
    uint16_t tag = GetU16(primer + 8 + 18 * e);
    const PropertyType* type = FindPropertyType(tag);
    ASSERT_NE(type, nullptr) << tag;
    EXPECT_EQ(UL(primer + 10 + 18 * e), type->Key);
    if (e) {
      EXPECT_LT(GetU16(primer + 8 + 18 * (e - 1)), tag);
    }
    sawTrackID |= tag == 0x4801;
  }
  EXPECT_TRUE(sawTrackID);
  // Preface first; preface, identification, storage, two packages, a
  // track, its sequence and clip, and the essence container data.
  EXPECT_EQ(items[1].Key, FindSetType("Preface")->Key);
  EXPECT_EQ(items.size(), 1u + 9u);
  EXPECT_EQ(items.back().ValueOffset() + items.back().Length, bytes.size());
}

}  // namespace
}  // namespace mxflib
