#pragma once
// Filter expressions of the dataset (grammar in client_dataset.h), parsed once against the columns of the
// data and evaluated on stored rows.
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/storage.h"

class TFilterExpression {
public:
    struct Node;
    // Raises EDatabaseError on a syntax error, an unknown field or a comparison of mismatched types.
    static std::unique_ptr<TFilterExpression> Parse(const std::string& text, const std::vector<TDataColumn>& columns);
    ~TFilterExpression();
    bool Matches(const std::vector<TVariant>& row) const;

private:
    explicit TFilterExpression(std::unique_ptr<Node> root);
    std::unique_ptr<Node> root_;
};
