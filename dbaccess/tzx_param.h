#pragma once
// Stands for the parameter module's database (module 1); nothing here reads it.
class RDMDb;
class TZVSession;

class TZXParam {
public:
    explicit TZXParam(TZVSession* session);
    bool Bind();

    RDMDb* db = nullptr;
    TZVSession* session;
};
