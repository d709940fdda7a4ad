/*
 * Assembles the probe by appending fixed pieces of XML around the one part that varies, the
 * message id.
 */
#include "discovery/ws_probe.h"

namespace discovery {

std::string ws_probe(std::string_view message_id) {
    std::string xml;
    // Holds the 630 bytes of a probe with a 36-character id without growing; a longer id only
    // costs another allocation.
    xml.reserve(640);
    xml += R"(<?xml version="1.0" encoding="UTF-8"?>)";
    xml += R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope")";
    xml += R"( xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing")";
    xml += R"( xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery")";
    xml += R"( xmlns:dn="http://www.onvif.org/ver10/network/wsdl">)";
    xml += "<e:Header>";
    xml += "<w:MessageID>uuid:";
    // Goes in unescaped, so the id must hold no XML markup characters; the hex digits and hyphens
    // of a UUID qualify.
    xml += message_id;
    xml += "</w:MessageID>";
    xml += R"(<w:To e:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>)";
    xml += R"(<w:Action e:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>)";
    xml += "</e:Header>";
    xml += "<e:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></e:Body>";
    xml += "</e:Envelope>";
    return xml;
}

}  // namespace discovery
