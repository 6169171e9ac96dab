/*
 * Implements the host side of one block's parameter changes: add finds or makes the queue for a
 * parameter through addParameterData, then appends one point to it. Queues stay in the order their
 * IDs first arrived, one per parameter ID. Each queue keeps its points in the order added, with no
 * sorting by sample offset.
 */
#include "ParameterChanges.h"

using namespace Steinberg;

class ParameterChanges::Queue final : public HostObject<Vst::IParamValueQueue>
{
public:
    explicit Queue (Vst::ParamID idIn) : id (idIn) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;

        sampleOffset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        // The new point's index is the count before appending, so the first point gets 0.
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

ParameterChanges::ParameterChanges() = default;
ParameterChanges::~ParameterChanges() = default;

void ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value)
{
    int32 index = 0;
    addParameterData (id, index)->addPoint (sampleOffset, value, index);
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return static_cast<int32> (queues.size());
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;

    return queues[static_cast<size_t> (index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // A linear search keeps one queue per ID: a repeated ID returns the existing queue and its
    // index instead of adding a second one.
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = static_cast<int32> (i);
            return queues[i];
        }
    }

    index = getParameterCount();
    // owned adopts the new queue without an extra reference, so the vector's IPtr is what keeps it
    // alive.
    queues.push_back (owned (new Queue (id)));
    return queues.back();
}
