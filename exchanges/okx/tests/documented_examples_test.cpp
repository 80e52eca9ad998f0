#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

#include "kit/stream/frame_topic.hpp"
#include "okx/common/rest.hpp"
#include "okx/common/ws/public_models.hpp"
#include "okx/common/ws_models.hpp"
#include "okx/inverse/rest/client.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/option/rest/models.hpp"
#include "okx/spot/rest/client.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/utils/time/date_time.hpp"

// OKX's own example replies and pushes (https://www.okx.com/docs-v5/en/,
// as published in OKX's documentation source), each read through the
// connector's readers and conversions, with the unified values checked. A
// fake written by the same hands as the client could share its mistakes;
// these examples cannot.

namespace {

namespace okx = vx_exchanges::okx;
namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::okx::models;
namespace push = vx_exchanges::okx::ws::models;
namespace private_push = vx_exchanges::okx::ws_models;
using vx_core::domain::exchanges::SymbolInfoMap;

vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

// --- REST replies --------------------------------------------------------------

// GET /api/v5/public/instruments, "Get instruments" (public data)
constexpr std::string_view kInstruments = R"({
    "code":"0",
    "msg":"",
    "data":[
      {
            "alias": "", "auctionEndTime": "", "baseCcy": "BTC", "category": "1", "ctMult": "", "ctType": "",
            "ctVal": "", "ctValCcy": "", "contTdSwTime": "1704876947000", "expTime": "", "futureSettlement": false,
            "groupId": "1", "instFamily": "", "instId": "BTC-USDT", "instType": "SPOT", "lever": "10",
            "listTime": "1606468572000", "lotSz": "0.00000001", "maxIcebergSz": "9999999999.0000000000000000",
            "maxLmtAmt": "1000000", "maxLmtSz": "9999999999", "maxMktAmt": "1000000", "maxMktSz": "",
            "maxStopSz": "", "maxTriggerSz": "9999999999.0000000000000000",
            "maxTwapSz": "9999999999.0000000000000000", "minSz": "0.00001", "optType": "",
            "openType": "call_auction", "preMktSwTime": "", "quoteCcy": "USDT", "tradeQuoteCcyList": ["USDT"],
            "settleCcy": "", "state": "live", "ruleType": "normal", "stk": "", "tickSz": "0.1", "uly": "",
            "instIdCode": 1000000000, "instCategory": "1", "initPxLmtPct": "0.05", "floatPxLmtPct": "0.03",
            "maxPxLmtPct": "0.15",
            "upcChg": [{"param": "tickSz", "newValue": "0.0001", "effTime": "1704876947000"}]
        }
    ]
})";

// POST /api/v5/trade/order, "Place order" (order book trading, trade)
constexpr std::string_view kPlaceOrder = R"({
  "code": "0", "msg": "",
  "data": [{"clOrdId": "oktswap6", "ordId": "312269865356374016", "tag": "", "ts":"1695190491421",
            "sCode": "0", "sMsg": "", "subCode": ""}],
  "inTime": "1695190491421339", "outTime": "1695190491423240"
})";

// POST /api/v5/trade/cancel-order, "Cancel order"
constexpr std::string_view kCancelOrder = R"({
    "code":"0", "msg":"",
    "data":[{"clOrdId":"oktswap6", "ordId":"12345689", "ts":"1695190491421", "sCode":"0", "sMsg":""}],
    "inTime": "1695190491421339", "outTime": "1695190491423240"
})";

// POST /api/v5/trade/amend-order, "Amend order" (the page's example lacks
// the comma after "sMsg"; it is added here)
constexpr std::string_view kAmendOrder = R"({
    "code":"0", "msg":"",
    "data":[{"clOrdId":"", "ordId":"12344", "ts":"1695190491421", "reqId":"b12344", "sCode":"0", "sMsg":"",
             "subCode": ""}],
    "inTime": "1695190491421339", "outTime": "1695190491423240"
})";

// GET /api/v5/trade/orders-pending, "Order List"
constexpr std::string_view kOrdersPending = R"({
    "code": "0",
    "data": [
        {
            "accFillSz": "0", "algoClOrdId": "", "algoId": "", "attachAlgoClOrdId": "", "attachAlgoOrds": [],
            "avgPx": "", "cTime": "1724733617998", "cancelSource": "", "cancelSourceReason": "",
            "category": "normal", "ccy": "", "clOrdId": "", "fee": "0", "feeCcy": "BTC", "fillPx": "",
            "fillSz": "0", "fillTime": "", "instId": "BTC-USDT", "instType": "SPOT", "isTpLimit": "false",
            "lever": "", "linkedAlgoOrd": {"algoId": ""}, "ordId": "1752588852617379840", "ordType": "post_only",
            "pnl": "0", "posSide": "net", "px": "13013.5", "pxType": "", "pxUsd": "", "pxVol": "",
            "quickMgnType": "", "rebate": "0", "rebateCcy": "USDT", "reduceOnly": "false", "side": "buy",
            "slOrdPx": "", "slTriggerPx": "", "slTriggerPxType": "", "source": "", "state": "live", "stpId": "",
            "stpMode": "cancel_maker", "sz": "0.001", "tag": "", "tdMode": "cash", "tgtCcy": "", "tpOrdPx": "",
            "tpTriggerPx": "", "tpTriggerPxType": "", "tradeId": "", "tradeQuoteCcy": "USDT",
            "uTime": "1724733617998"
        }
    ],
    "msg": ""
})";

// GET /api/v5/account/balance, "Get balance" (trading account)
constexpr std::string_view kBalance = R"({
    "code": "0",
    "data": [
        {
            "adjEq": "55415.624719833286", "availEq": "55415.624719833286", "borrowFroz": "0", "delta": "0",
            "deltaLever": "0", "deltaNeutralStatus": "0",
            "details": [
                {
                    "autoLendStatus": "off", "autoLendMtAmt": "0", "availBal": "4834.317093622894",
                    "availEq": "4834.3170936228935", "borrowFroz": "0", "cashBal": "4850.435693622894",
                    "ccy": "USDT", "crossLiab": "0", "colRes": "0", "collateralEnabled": false,
                    "collateralRestrict": false, "colBorrAutoConversion": "0", "disEq": "4991.542013297616",
                    "eq": "4992.890093622894", "eqUsd": "4991.542013297616", "smtSyncEq": "0",
                    "spotCopyTradingEq": "0", "fixedBal": "0", "frozenBal": "158.573", "frpType": "0", "imr": "",
                    "interest": "0", "isoEq": "0", "isoLiab": "0", "isoUpl": "0", "liab": "0", "maxLoan": "0",
                    "mgnRatio": "", "mmr": "", "notionalLever": "", "ordFrozen": "0", "rewardBal": "0",
                    "spotInUseAmt": "", "clSpotInUseAmt": "", "maxSpotInUse": "", "spotIsoBal": "0", "stgyEq": "150",
                    "twap": "0", "uTime": "1705449605015", "upl": "-7.545600000000006", "uplLiab": "0",
                    "spotBal": "", "openAvgPx": "", "accAvgPx": "", "spotUpl": "", "spotUplRatio": "",
                    "totalPnl": "", "totalPnlRatio": ""
                }
            ],
            "imr": "0", "isoEq": "0", "mgnRatio": "", "mmr": "0", "notionalUsd": "0", "notionalUsdForBorrow": "0",
            "notionalUsdForFutures": "0", "notionalUsdForOption": "0", "notionalUsdForSwap": "0", "ordFroz": "",
            "totalEq": "55837.43556134779", "uTime": "1705474164160", "upl": "0"
        }
    ],
    "msg": ""
})";

// GET /api/v5/trade/order, "Order details"
constexpr std::string_view kOrderDetails = R"({
    "code": "0",
    "data": [
        {
            "accFillSz": "0.00192834", "algoClOrdId": "", "algoId": "", "attachAlgoClOrdId": "",
            "attachAlgoOrds": [], "avgPx": "51858", "cTime": "1708587373361", "cancelSource": "",
            "cancelSourceReason": "", "category": "normal", "ccy": "", "clOrdId": "", "fee": "-0.00000192834",
            "feeCcy": "BTC", "fillPx": "51858", "fillSz": "0.00192834", "fillTime": "1708587373361",
            "instId": "BTC-USDT", "instType": "SPOT", "isTpLimit": "false", "lever": "",
            "linkedAlgoOrd": {"algoId": ""}, "ordId": "680800019749904384", "ordType": "market", "pnl": "0",
            "posSide": "net", "px": "", "pxType": "", "pxUsd": "", "pxVol": "", "quickMgnType": "", "rebate": "0",
            "rebateCcy": "USDT", "reduceOnly": "false", "side": "buy", "slOrdPx": "", "slTriggerPx": "",
            "slTriggerPxType": "", "source": "", "state": "filled", "stpId": "", "stpMode": "", "sz": "100",
            "tag": "", "tdMode": "cash", "tgtCcy": "quote_ccy", "tpOrdPx": "", "tpTriggerPx": "",
            "tpTriggerPxType": "", "tradeId": "744876980", "tradeQuoteCcy": "USDT", "uTime": "1708587373362"
        }
    ],
    "msg": ""
})";

// POST /api/v5/trade/order-algo, "Place algo order" (algo trading)
constexpr std::string_view kPlaceAlgoOrder = R"({
    "code": "0",
    "data": [{"algoClOrdId": "order1234", "algoId": "1836487817828872192", "clOrdId": "", "sCode": "0",
              "sMsg": "", "tag": ""}],
    "msg": ""
})";

// POST /api/v5/trade/cancel-algos, "Cancel algo order"
constexpr std::string_view kCancelAlgos = R"({
    "code": "0",
    "data": [{"algoClOrdId": "", "algoId": "1836489397437468672", "clOrdId": "", "sCode": "0", "sMsg": "",
              "tag": ""}],
    "msg": ""
})";

// GET /api/v5/trade/orders-algo-pending, "Algo order list" (the record of
// GET /api/v5/trade/order-algo, "Algo order details", is the same)
constexpr std::string_view kAlgoOrders = R"({
    "code": "0",
    "data": [
        {
            "activePx": "", "actualPx": "", "actualSide": "", "actualSz": "0", "algoClOrdId": "",
            "algoId": "1753184812254216192", "amendPxOnTriggerType": "0", "attachAlgoOrds": [],
            "cTime": "1724751378980", "callbackRatio": "", "callbackSpread": "", "ccy": "", "chaseType": "",
            "chaseVal": "", "clOrdId": "", "closeFraction": "", "failCode": "0", "instId": "BTC-USDT",
            "instType": "SPOT", "isTradeBorrowMode": "", "last": "62916.5", "lever": "",
            "linkedOrd": {"ordId": ""}, "maxChaseType": "", "maxChaseVal": "", "moveTriggerPx": "", "ordId": "",
            "ordIdList": [], "ordPx": "", "ordType": "conditional", "posSide": "net", "pxLimit": "",
            "pxSpread": "", "pxVar": "", "quickMgnType": "", "reduceOnly": "false", "side": "buy", "slOrdPx": "",
            "slTriggerPx": "", "slTriggerPxType": "", "state": "live", "sz": "10", "szLimit": "", "tag": "",
            "tdMode": "cash", "tgtCcy": "quote_ccy", "timeInterval": "", "tpOrdPx": "-1", "tpTriggerPx": "10000",
            "tpTriggerPxType": "last", "triggerPx": "", "triggerPxType": "", "triggerTime": "",
            "tradeQuoteCcy": "USDT", "uTime": "1724751378980"
        }
    ],
    "msg": ""
})";

// --- private pushes of the business stream ------------------------------------------

// "WS / Algo orders channel", push data example (/ws/v5/business): an
// untriggered one-way stop, a spot buy of 11 USDC ("tgtCcy" quote_ccy)
// taking profit at 1, at the market.
constexpr std::string_view kAlgoOrderPush = R"({
    "arg": {"channel": "orders-algo", "uid": "77982378738415879", "instType": "FUTURES", "instId": "BTC-USD-200329"},
    "data": [{
        "actualPx": "0", "actualSide": "", "actualSz": "0", "algoClOrdId": "", "algoId": "581878926302093312",
        "attachAlgoOrds": [], "amendResult": "", "cTime": "1685002746818", "uTime": "1708679675245", "ccy": "",
        "clOrdId": "", "closeFraction": "", "failCode": "", "instId": "BTC-USDC", "instType": "SPOT",
        "last": "26174.8", "lever": "0", "notionalUsd": "11.0", "ordId": "", "ordIdList": [], "ordPx": "",
        "ordType": "conditional", "posSide": "", "quickMgnType": "", "reduceOnly": "false", "reqId": "",
        "side": "buy", "slOrdPx": "", "slTriggerPx": "", "slTriggerPxType": "", "state": "live", "sz": "11",
        "tag": "", "tdMode": "cross", "tgtCcy": "quote_ccy", "tpOrdPx": "-1", "tpTriggerPx": "1",
        "tpTriggerPxType": "last", "triggerPx": "", "triggerTime": "", "tradeQuoteCcy": "USDT",
        "amendPxOnTriggerType": "0", "linkedOrd": {"ordId": "98192973880283"}, "isTradeBorrowMode": ""
    }]
})";

// --- public pushes ---------------------------------------------------------------

// "WS / Order book channel", push data example: full snapshot
constexpr std::string_view kBookSnapshot = R"({
  "arg": {"channel": "books", "instId": "BTC-USDT"},
  "action": "snapshot",
  "data": [{
      "asks": [["8476.98", "415", "0", "13"], ["8477", "7", "0", "2"], ["8477.34", "85", "0", "1"],
               ["8477.56", "1", "0", "1"], ["8505.84", "8", "0", "1"], ["8506.37", "85", "0", "1"],
               ["8506.49", "2", "0", "1"], ["8506.96", "100", "0", "2"]],
      "bids": [["8476.97", "256", "0", "12"], ["8475.55", "101", "0", "1"], ["8475.54", "100", "0", "1"],
               ["8475.3", "1", "0", "1"], ["8447.32", "6", "0", "1"], ["8447.02", "246", "0", "1"],
               ["8446.83", "24", "0", "1"], ["8446", "95", "0", "3"]],
      "ts": "1597026383085", "checksum": 0, "prevSeqId": -1, "seqId": 123456
  }]
})";

// "WS / Order book channel", push data example of the books5 channel
constexpr std::string_view kBooks5 = R"({
  "arg": {"channel": "books5", "instId": "BCH-USDT-SWAP"},
  "data": [{
      "asks": [["111.06","55154","0","2"], ["111.07","53276","0","2"], ["111.08","72435","0","2"],
               ["111.09","70312","0","2"], ["111.1","67272","0","2"]],
      "bids": [["111.05","57745","0","2"], ["111.04","57109","0","2"], ["111.03","69563","0","2"],
               ["111.02","71248","0","2"], ["111.01","65090","0","2"]],
      "instId": "BCH-USDT-SWAP", "ts": "1670324386802", "seqId": 363996337
  }]
})";

// "WS / Order book channel", push data example: incremental data
constexpr std::string_view kBookUpdate = R"({
  "arg": {"channel": "books", "instId": "BTC-USDT"},
  "action": "update",
  "data": [{
      "asks": [["8476.98", "415", "0", "13"], ["8477", "7", "0", "2"], ["8477.34", "85", "0", "1"],
               ["8477.56", "1", "0", "1"], ["8505.84", "8", "0", "1"], ["8506.37", "85", "0", "1"],
               ["8506.49", "2", "0", "1"], ["8506.96", "100", "0", "2"]],
      "bids": [["8476.97", "256", "0", "12"], ["8475.55", "101", "0", "1"], ["8475.54", "100", "0", "1"],
               ["8475.3", "1", "0", "1"], ["8447.32", "6", "0", "1"], ["8447.02", "246", "0", "1"],
               ["8446.83", "24", "0", "1"], ["8446", "95", "0", "3"]],
      "ts": "1597026383085", "checksum": 0, "prevSeqId": 123456, "seqId": 123457
  }]
})";

// "WS / Order book channel", push data example of the bbo-tbt channel
constexpr std::string_view kBboTbt = R"({
  "arg": {"channel": "bbo-tbt", "instId": "BCH-USDT-SWAP"},
  "data": [{"asks": [["111.06","55154","0","2"]], "bids": [["111.05","57745","0","2"]], "ts": "1670324386802",
            "seqId": 363996337}]
})";

// "WS / Trades channel", push data example
constexpr std::string_view kTrades = R"({
  "arg": {"channel": "trades", "instId": "BTC-USDT"},
  "data": [{"instId": "BTC-USDT", "tradeId": "130639474", "px": "42219.9", "sz": "0.12060306", "side": "buy",
            "ts": "1630048897897", "count": "3", "source": "0", "seqId": 1234}]
})";

// "WS / Candlesticks channel", push data example
constexpr std::string_view kCandle = R"({
  "arg": {"channel": "candle1D", "instId": "BTC-USDT"},
  "data": [["1597026383085", "8533.02", "8553.74", "8527.17", "8548.26", "45247", "529.5858061",
            "5529.5858061", "0"]]
})";

// "Funding rate channel", push data example
constexpr std::string_view kFundingRate = R"({
   "arg":{"channel":"funding-rate", "instId":"BTC-USD-SWAP"},
   "data":[{
         "formulaType": "noRate", "fundingRate":"0.0001875391284828", "fundingTime":"1700726400000",
         "impactValue": "", "instId":"BTC-USD-SWAP", "instType":"SWAP", "interestRate": "",
         "method": "current_period", "maxFundingRate":"0.00375", "minFundingRate":"-0.00375",
         "nextFundingRate":"", "nextFundingTime":"1700755200000", "premium": "0.0001233824646391",
         "settFundingRate":"0.0001699799259033", "settState":"settled", "ts":"1700724675402"
   }]
})";

// "WS / Option trades channel", push data example
constexpr std::string_view kOptionTrades = R"({
    "arg": {"channel": "option-trades", "instType": "OPTION", "instFamily": "BTC-USD"},
    "data": [{"fillVol": "0.5066007836914062", "fwdPx": "16469.69928595038", "idxPx": "16537.2",
              "instFamily": "BTC-USD", "instId": "BTC-USD-230224-18000-C", "markPx": "0.04690107010619562",
              "optType": "C", "px": "0.045", "side": "sell", "sz": "2", "tradeId": "38", "ts": "1672286551080"}]
})";

// "Option summary channel", push data example
constexpr std::string_view kOptionSummary = R"({
    "arg": {"channel": "opt-summary", "instFamily": "BTC-USD"},
    "data": [{
            "instType": "OPTION", "instId": "BTC-USD-241013-70000-P", "uly": "BTC-USD",
            "delta": "-1.1180902625", "gamma": "2.2361957091", "vega": "0.0000000001", "theta": "0.0000032334",
            "lever": "8.465747567", "markVol": "0.3675503331", "bidVol": "0", "askVol": "1.1669998535",
            "realVol": "", "deltaBS": "-0.9999672034", "gammaBS": "0.0000000002", "thetaBS": "28.2649858387",
            "vegaBS": "0.0000114332", "ts": "1728703155650", "fwdPx": "62604.6993093463", "volLv": "0.2044711229"
    }]
})";

// --- private pushes --------------------------------------------------------------

// "WS / Order channel", push data example
constexpr std::string_view kOrderPush = R"({
    "arg": {"channel": "orders", "instType": "SPOT", "instId": "BTC-USDT", "uid": "614488474791936"},
    "data": [{
            "accFillSz": "0.001", "algoClOrdId": "", "algoId": "", "amendResult": "", "amendSource": "",
            "avgPx": "31527.1", "cancelSource": "", "category": "normal", "ccy": "", "clOrdId": "", "code": "0",
            "cTime": "1654084334977", "execType": "M", "fee": "-0.02522168", "feeCcy": "USDT",
            "fillFee": "-0.02522168", "fillFeeCcy": "USDT", "fillNotionalUsd": "31.50818374", "fillPx": "31527.1",
            "fillSz": "0.001", "fillPnl": "0.01", "fillTime": "1654084353263", "fillPxVol": "", "fillPxUsd": "",
            "fillMarkVol": "", "fillFwdPx": "", "fillMarkPx": "", "fillIdxPx": "", "instId": "BTC-USDT",
            "instType": "SPOT", "lever": "0", "msg": "", "notionalUsd": "31.50818374", "ordId": "452197707845865472",
            "ordType": "limit", "pnl": "0", "posSide": "", "px": "31527.1", "pxUsd":"", "pxVol":"", "pxType":"",
            "quickMgnType": "", "rebate": "0", "rebateCcy": "BTC", "reduceOnly": "false", "reqId": "",
            "side": "sell", "attachAlgoClOrdId": "", "slOrdPx": "", "slTriggerPx": "", "slTriggerPxType": "last",
            "source": "", "state": "filled", "stpId": "", "stpMode": "", "sz": "0.001", "tag": "", "tdMode": "cash",
            "tgtCcy": "", "tpOrdPx": "", "tpTriggerPx": "", "tpTriggerPxType": "last", "attachAlgoOrds": [],
            "tradeId": "242589207", "tradeQuoteCcy": "USDT", "lastPx": "38892.2", "uTime": "1654084353264",
            "isTpLimit": "false", "linkedAlgoOrd": {"algoId": ""}
    }]
})";

// "Positions channel", push data example (the second record of the page's
// "ANY" example, a coin-margined swap)
constexpr std::string_view kPositionPush = R"({
  "arg":{"channel":"positions", "uid": "77982378738415879", "instType":"ANY"},
  "eventType": "snapshot", "curPage": 1, "lastPage": true,
  "data":[{
      "adl":"1", "availPos":"1", "avgPx":"2566.31", "cTime":"1619507758793", "ccy":"ETH", "deltaBS":"",
      "deltaPA":"", "gammaBS":"", "gammaPA":"", "hedgedPos":"", "imr":"", "instId":"ETH-USD-SWAP",
      "instType":"SWAP", "interest":"0", "idxPx":"2566.13", "last":"2566.22", "usdPx":"", "bePx":"2353.949",
      "lever":"10", "liab":"", "liabCcy":"", "liqPx":"2352.8496681818233", "markPx":"2353.849",
      "margin":"0.0003896645377994", "mgnMode":"isolated", "mgnRatio":"11.731726509588816",
      "mmr":"0.0000311811092368", "notionalUsd":"2276.2546609009605", "optVal":"", "pTime":"1619507761462",
      "pendingCloseOrdLiabVal":"0.1", "pos":"1", "baseBorrowed": "", "baseInterest": "", "quoteBorrowed": "",
      "quoteInterest": "", "posCcy":"", "posId":"307173036051017730", "posSide":"long", "spotInUseAmt": "",
      "clSpotInUseAmt": "", "maxSpotInUseAmt": "", "spotInUseCcy": "", "bizRefId": "", "bizRefType": "",
      "thetaBS":"", "thetaPA":"", "tradeId":"109844", "uTime":"1619507761462", "upl":"-0.0000009932766034",
      "uplLastPx":"-0.0000009932766034", "uplRatio":"-0.0025490556801078",
      "uplRatioLastPx":"-0.0025490556801078", "vegaBS":"", "vegaPA":"", "realizedPnl":"0.001", "pnl":"0.0011",
      "fee":"-0.0001", "fundingFee":"0", "liqPenalty":"0", "nonSettleAvgPx":"", "settledPnl":"",
      "closeOrderAlgo":[
          {"algoId":"123", "slTriggerPx":"123", "slTriggerPxType":"mark", "tpTriggerPx":"123",
           "tpTriggerPxType":"mark", "closeFraction":"0.6"},
          {"algoId":"123", "slTriggerPx":"123", "slTriggerPxType":"mark", "tpTriggerPx":"123",
           "tpTriggerPxType":"mark", "closeFraction":"0.4"}]
  }]
})";

// The instruments the pushes name that the documented instrument list does
// not: made as the instrument conversions make them.
SymbolInfoMap other_instruments() {
    SymbolInfoMap out;
    ent::market::UnifiedSymbolInfo swap;
    swap.symbol = ent::CurrencyPair("ETH", "USD");
    swap.quanto_multiplier = 10;
    swap.quantity_precision = 0;
    out.emplace("ETH-USD-SWAP", swap);
    swap.symbol = ent::CurrencyPair("BTC", "USD");
    out.emplace("BTC-USD-SWAP", swap);
    ent::market::UnifiedSymbolInfo bch;
    bch.symbol = ent::CurrencyPair("BCH", "USDT");
    out.emplace("BCH-USDT-SWAP", bch);
    const auto option = [](double strike, ent::market::OptionType type, std::int64_t expiry) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair("BTC", "USD");
        info.quantity_precision = 2;
        info.quanto_multiplier = 0.01;
        ent::market::UnifiedOptionInfo details;
        details.price = strike;
        details.option_type = type;
        details.settle_coin = "BTC";
        details.delivery_time = at(expiry);
        info.option_info = details;
        return info;
    };
    out.emplace("BTC-USD-230224-18000-C", option(18000, ent::market::OptionType::Call, 1677225600000));
    out.emplace("BTC-USD-241013-70000-P", option(70000, ent::market::OptionType::Put, 1728806400000));
    return out;
}

template <typename T>
T read(std::string_view text) {
    auto value = vx_core::json::from_str<T>(text);
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().to_string());
    return value ? std::move(*value) : T{};
}

template <typename M>
M read_push(std::string_view text) {
    auto value = vx_exchanges::kit::stream::read_frame<M>(text);
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error());
    return value ? std::move(*value) : M{};
}

class OkxDocumentedExamples : public ::testing::Test {
protected:
    void SetUp() override {
        auto list = read<models::Response<models::SymbolInfoResult>>(kInstruments);
        auto unified = okx::rest::into_unified(list, ent::Exchange::OkxSpot, okx::rest::SizeRule::Spot);
        ASSERT_TRUE(unified.has_value()) << unified.error();
        symbols = std::move(*unified);
        for (auto& [id, info] : other_instruments())
            symbols.emplace(id, info);
    }

    SymbolInfoMap symbols;
};

TEST_F(OkxDocumentedExamples, Instruments) {
    const auto& info = symbols.at("BTC-USDT");
    EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(info.tick_size, 0.1);
    EXPECT_EQ(info.price_precision, 1);
    EXPECT_EQ(info.quantity_precision, 8);
    EXPECT_EQ(info.min_qty, 0.00001);
    // No market-order limit on this spot pair: the limit-order one holds.
    EXPECT_EQ(info.max_qty, 9999999999.0);
}

TEST_F(OkxDocumentedExamples, OrderReplies) {
    ent::order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.quantity = 2;
    request.price = 2.15;
    request.order_type = ent::order::OrderType::limit();
    auto placed = read<models::Response<models::CreateOrderResult>>(kPlaceOrder);
    ASSERT_EQ(placed.result.size(), 1u);
    auto order = okx::rest::placed_order(placed.result.front(), request, ent::Exchange::OkxSpot, "BTC/USDT",
                                         std::nullopt);
    EXPECT_EQ(order.exchange_order_id.value, "312269865356374016");
    EXPECT_EQ(order.client_order_id.value, "oktswap6");
    EXPECT_EQ(order.orig.s_code, "0");

    auto cancelled = read<models::Response<models::CancelOrderResult>>(kCancelOrder);
    ASSERT_EQ(cancelled.result.size(), 1u);
    auto cancel = okx::rest::cancelled_order(cancelled.result.front(), ent::Exchange::OkxSpot);
    EXPECT_EQ(cancel.exchange_order_id.value, "12345689");
    EXPECT_EQ(cancel.client_order_id.value, "oktswap6");

    auto amended = read<models::Response<models::ReplaceOrderResult>>(kAmendOrder);
    ASSERT_EQ(amended.result.size(), 1u);
    ent::order::ReplaceOrderRequest amend;
    amend.currency_pair = ent::CurrencyPair("BTC", "USDT");
    amend.price = 3;
    amend.quantity = 1;
    auto replaced = okx::rest::amended_order(amended.result.front(), amend, ent::Exchange::OkxSpot, "BTC/USDT");
    EXPECT_EQ(replaced.exchange_order_id.value, "12344");
    EXPECT_EQ(replaced.orig.request_id, "b12344");
}

TEST_F(OkxDocumentedExamples, OpenOrders) {
    auto reply = read<models::Response<models::GetOrderResult>>(kOrdersPending);
    auto orders = okx::rest::open_orders_into_unified(std::move(reply.result),
                                                      vx_exchanges::okx::spot::rest::client::market(), {});
    ASSERT_TRUE(orders.has_value()) << orders.error();
    ASSERT_EQ(orders->size(), 1u);
    const auto& order = orders->front();
    EXPECT_EQ(order.exchange_order_id.value, "1752588852617379840");
    EXPECT_EQ(order.symbol, "BTC-USDT");
    EXPECT_EQ(order.side, ent::order::OrderSide::Buy);
    EXPECT_EQ(order.price, 13013.5);
    EXPECT_EQ(order.quantity, 0.001);
    EXPECT_EQ(order.order_type, ent::order::OrderType::limit_maker());
    EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::PostOnly);
}

// Order details read as the order stream reads its push.
TEST_F(OkxDocumentedExamples, OrderDetails) {
    auto reply = read<models::Response<private_push::Order>>(kOrderDetails);
    ASSERT_EQ(reply.result.size(), 1u);
    auto update = private_push::into_unified(reply.result.front(), ent::Exchange::OkxSpot, symbols);
    ASSERT_TRUE(update.has_value()) << update.error();
    EXPECT_EQ(update->exchange_order_id, "680800019749904384");
    EXPECT_EQ(update->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(update->filled_size, 0.00192834);
    // A market buy of 100 USDT ("tgtCcy" quote_ccy) counted in BTC at its price.
    EXPECT_DOUBLE_EQ(update->size, 0.00192834);
    EXPECT_EQ(update->remain_size, 0.0);
    EXPECT_EQ(update->price, 51858.0); // no order price: the fill's
    EXPECT_EQ(update->order_type, ent::order::OrderType::market());
    EXPECT_EQ(update->updated_time, at(1708587373362));
    // A buy charged in the coin it bought ("fee" -0.00000192834, "feeCcy" BTC).
    EXPECT_EQ(update->base_fee, std::optional<double>(0.00000192834));
}

// The example with the first record of its "data" changed: `changes` set,
// `removed` taken out.
std::string changed(std::string_view text, const boost::json::object& changes,
                    std::initializer_list<std::string_view> removed = {}) {
    auto value = boost::json::parse(text);
    auto& record = value.as_object().at("data").as_array().at(0).as_object();
    for (const auto& [key, item] : changes)
        record[key] = item;
    for (const auto key : removed)
        record.erase(key);
    return boost::json::serialize(value);
}

// The take profit and stop loss of an order record (order details, pending
// orders, the orders push) come from the first entry of "attachAlgoOrds",
// in the shape the order-details and orders-channel pages document for it;
// a record without one keeps the top-level keys OKX told them in before.
// None is read from blank or absent keys.
TEST_F(OkxDocumentedExamples, TakeProfitAndStopLossAreReadFromAttachAlgoOrds) {
    enum class Shape { Details, Pending, Push };
    const auto tp_sl_of = [](Shape shape, const std::string& text) {
        if (shape == Shape::Pending) {
            auto reply = read<models::Response<models::GetOrderResult>>(text);
            return reply.result.empty() ? models::AttachedAlgoOrder{} : models::attached_tp_sl(reply.result[0]);
        }
        if (shape == Shape::Details) {
            auto reply = read<models::Response<private_push::Order>>(text);
            return reply.result.empty() ? models::AttachedAlgoOrder{} : private_push::attached_tp_sl(reply.result[0]);
        }
        auto push = read_push<private_push::Response<private_push::Order>>(text);
        return push.data.empty() ? models::AttachedAlgoOrder{} : private_push::attached_tp_sl(push.data[0]);
    };
    const auto attached = boost::json::parse(
        R"([{"attachAlgoId": "1752588852617379841", "attachAlgoClOrdId": "tpsl1", "tpOrdKind": "condition",
             "tpTriggerPx": "31000", "tpTriggerRatio": "", "tpTriggerPxType": "last", "tpOrdPx": "31000",
             "slTriggerPx": "28000", "slTriggerRatio": "", "slTriggerPxType": "mark", "slOrdPx": "-1", "sz": "",
             "amendPxOnTriggerType": "0", "callbackRatio": "", "callbackSpread": "", "activePx": "",
             "failCode": "", "failReason": ""}])");
    const auto blank_entry = boost::json::parse(
        R"([{"attachAlgoId": "1752588852617379841", "attachAlgoClOrdId": "", "tpOrdKind": "", "tpTriggerPx": "",
             "tpTriggerPxType": "", "tpOrdPx": "", "slTriggerPx": "", "slTriggerPxType": "", "slOrdPx": "",
             "failCode": "", "failReason": ""}])");
    const boost::json::object old_keys{{"attachAlgoOrds", boost::json::array{}}, {"tpTriggerPx", "31000"},
                                       {"tpOrdPx", "31000"}, {"tpTriggerPxType", "last"},
                                       {"slTriggerPx", "28000"}, {"slOrdPx", "-1"}, {"slTriggerPxType", "mark"}};
    const std::vector<std::pair<Shape, std::string_view>> examples{
        {Shape::Details, kOrderDetails}, {Shape::Pending, kOrdersPending}, {Shape::Push, kOrderPush}};
    for (const auto& [shape, example] : examples) {
        SCOPED_TRACE(static_cast<int>(shape));
        for (const auto& [name, text] : {std::pair<std::string, std::string>{"attached", changed(
                                             example, {{"attachAlgoOrds", attached}})},
                                         {"the old top-level keys", changed(example, old_keys)}}) {
            SCOPED_TRACE(name);
            const auto tp_sl = tp_sl_of(shape, text);
            EXPECT_EQ(tp_sl.tp_trigger_price, 31000.0);
            EXPECT_EQ(tp_sl.tp_order_price, 31000.0);
            EXPECT_EQ(tp_sl.tp_trigger_price_type, "last");
            EXPECT_EQ(tp_sl.sl_trigger_price, 28000.0);
            EXPECT_EQ(tp_sl.sl_order_price, -1.0); // at the market
            EXPECT_EQ(tp_sl.sl_trigger_price_type, "mark");
        }
        EXPECT_EQ(tp_sl_of(shape, changed(example, {{"attachAlgoOrds", attached}})).attach_algo_client_order_id,
                  "tpsl1");
        for (const auto& [name, text] :
             {std::pair<std::string, std::string>{"none, as documented", std::string(example)},
              {"a blank entry", changed(example, {{"attachAlgoOrds", blank_entry}})},
              {"no attachAlgoOrds", changed(example, {}, {"attachAlgoOrds"})}}) {
            SCOPED_TRACE(name);
            const auto tp_sl = tp_sl_of(shape, text);
            EXPECT_EQ(tp_sl.tp_trigger_price, std::nullopt);
            EXPECT_EQ(tp_sl.tp_order_price, std::nullopt);
            EXPECT_EQ(tp_sl.sl_trigger_price, std::nullopt);
            EXPECT_EQ(tp_sl.sl_order_price, std::nullopt);
        }
    }
}

// Algo orders: the placement and cancellation acknowledgements, and an
// untriggered one-way stop (a buy taking profit at 10000, at the market).
TEST_F(OkxDocumentedExamples, AlgoOrders) {
    auto placed = read<models::Response<models::AlgoOrderResult>>(kPlaceAlgoOrder);
    ASSERT_EQ(placed.result.size(), 1u);
    EXPECT_EQ(placed.result[0].algo_id, "1836487817828872192");
    EXPECT_EQ(placed.result[0].algo_client_order_id, "order1234");
    auto cancelled = read<models::Response<models::AlgoOrderResult>>(kCancelAlgos);
    ASSERT_EQ(cancelled.result.size(), 1u);
    EXPECT_EQ(cancelled.result[0].algo_id, "1836489397437468672");

    auto list = read<models::Response<models::AlgoOrder>>(kAlgoOrders);
    const auto& market = vx_exchanges::okx::spot::rest::client::market();
    auto open = okx::rest::algo_orders_into_unified(list.result, market, {});
    ASSERT_EQ(open.size(), 1u);
    const auto stop = ent::order::OrderType::stop_market(ent::order::Direction::Down, 10000);
    EXPECT_EQ(open[0].exchange_order_id.value, "1753184812254216192");
    EXPECT_EQ(open[0].order_type, stop);
    EXPECT_EQ(open[0].side, ent::order::OrderSide::Buy);
    EXPECT_EQ(open[0].price, 10000.0);
    EXPECT_EQ(open[0].quantity, 10.0);
    EXPECT_EQ(open[0].symbol, "BTC-USDT");
    auto update = okx::rest::algo_order_update(list.result[0], market, symbols);
    ASSERT_TRUE(update.has_value()) << update.error();
    EXPECT_EQ(update->status, ent::order::OrderStatus::Untriggered);
    EXPECT_EQ(update->order_type, stop);
    EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(update->order_time, at(1724751378980));
}

// The algo orders channel's push, read in OKX's fields and units, and
// converted: a stop still waiting, which the order stream is told (the
// venue's word that it holds it).
TEST_F(OkxDocumentedExamples, AlgoOrderPush) {
    auto message = read_push<private_push::Response<models::AlgoOrder>>(kAlgoOrderPush);
    EXPECT_EQ(message.arg.topic, "orders-algo");
    ASSERT_EQ(message.data.size(), 1u);
    const models::AlgoOrder& algo = message.data.front();
    EXPECT_EQ(algo.algo_id, "581878926302093312");
    EXPECT_EQ(algo.instrument_id, "BTC-USDC");
    EXPECT_EQ(algo.instrument_type, "SPOT");
    EXPECT_EQ(algo.order_type, "conditional");
    EXPECT_EQ(algo.state, "live");
    EXPECT_EQ(algo.side, ent::order::OrderSide::Buy);
    EXPECT_EQ(algo.size, 11.0);
    EXPECT_EQ(algo.target_currency, "quote_ccy");
    EXPECT_EQ(algo.tp_trigger_price, "1");
    EXPECT_EQ(algo.tp_order_price, "-1");
    EXPECT_EQ(algo.sl_trigger_price, "");
    EXPECT_TRUE(algo.order_ids.empty());
    EXPECT_EQ(algo.fail_code, "");
    EXPECT_EQ(algo.create_time, "1685002746818");
    EXPECT_EQ(algo.update_time, "1708679675245");

    // BTC-USDC, listed as BTC-USDT is.
    auto usdc = symbols.at("BTC-USDT");
    usdc.symbol = ent::CurrencyPair("BTC", "USDC");
    symbols.emplace("BTC-USDC", usdc);
    const auto& market = vx_exchanges::okx::spot::rest::client::market();
    auto update = okx::rest::algo_order_update(algo, market, symbols);
    ASSERT_TRUE(update.has_value()) << update.error();
    EXPECT_EQ(update->status, ent::order::OrderStatus::Untriggered);
    // A buy taking profit triggers on the way down.
    EXPECT_EQ(update->order_type, ent::order::OrderType::stop_market(ent::order::Direction::Down, 1));
    EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USDC"));
    EXPECT_EQ(update->exchange_order_id, "581878926302093312");
    // 11 USDC at its trigger of 1.
    EXPECT_DOUBLE_EQ(update->size, 11.0);
    EXPECT_EQ(update->filled_size, 0.0);
    EXPECT_EQ(update->order_time, at(1685002746818));
    EXPECT_EQ(update->updated_time, at(1708679675245));
    auto told = okx::rest::algo_push_update(algo, market, symbols);
    ASSERT_TRUE(told.has_value()) << told.error();
    ASSERT_TRUE(told->has_value());
    EXPECT_EQ(**told, *update);
}

// The states of a one-way stop as the algo orders channel pushes them (the
// documented push made a linear swap's stop-loss sell of 2 contracts of
// 0.01 BTC, and an inverse one of 3 contracts of 100 USD): what its update
// says, and what the order stream is told: all but a trigger, which the
// order it places tells on "orders".
TEST_F(OkxDocumentedExamples, AlgoOrderPushStatesAsOrderStatuses) {
    using ent::order::OrderStatus;
    using ent::order::OrderType;
    using ent::order::Direction;
    struct Row {
        const char* state;
        OrderStatus status;
        bool triggered; // then of the order type it trades as
        bool told;
    };
    const std::vector<Row> rows{
        {"live", OrderStatus::Untriggered, false, true},
        {"pause", OrderStatus::Untriggered, false, true},
        {"effective", OrderStatus::Triggered, true, false},
        {"partially_effective", OrderStatus::Triggered, true, false},
        {"canceled", OrderStatus::Cancelled, false, true},
        {"order_failed", OrderStatus::Rejected, false, true},
        {"partially_failed", OrderStatus::Rejected, false, true},
    };
    struct Swap {
        const okx::rest::Market* market;
        const char* instrument;
        ent::CurrencyPair pair;
        double contract;
        const char* contracts;
        double quantity;
    };
    SymbolInfoMap swaps;
    const auto swap_info = [&](const char* id, ent::CurrencyPair pair, double contract) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = std::move(pair);
        info.quanto_multiplier = contract;
        info.quantity_precision = 4;
        swaps.emplace(id, info);
    };
    swap_info("BTC-USDT-SWAP", {"BTC", "USDT"}, 0.01);
    swap_info("BTC-USD-SWAP", {"BTC", "USD"}, 100);
    for (const Swap& swap : {Swap{&vx_exchanges::okx::linear::rest::client::market(), "BTC-USDT-SWAP",
                                  {"BTC", "USDT"}, 0.01, "2", 0.02},
                             Swap{&vx_exchanges::okx::inverse::rest::client::market(), "BTC-USD-SWAP",
                                  {"BTC", "USD"}, 100, "3", 300}}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(swap.instrument) + " " + row.state);
            auto frame = boost::json::parse(kAlgoOrderPush);
            auto& record = frame.as_object()["data"].as_array()[0].as_object();
            record["instId"] = swap.instrument;
            record["instType"] = "SWAP";
            record["side"] = "sell";
            record["posSide"] = "net";
            record["tgtCcy"] = "";
            record["sz"] = swap.contracts;
            record["tpTriggerPx"] = "";
            record["tpOrdPx"] = "";
            record["tpTriggerPxType"] = "";
            record["slTriggerPx"] = "29500";
            record["slOrdPx"] = "-1";
            record["slTriggerPxType"] = "mark";
            record["algoClOrdId"] = "e1stop";
            record["state"] = row.state;
            record["failCode"] = std::string_view(row.state) == "order_failed" ? "51008" : "";
            auto message = read_push<private_push::Response<models::AlgoOrder>>(boost::json::serialize(frame));
            ASSERT_EQ(message.data.size(), 1u);
            const models::AlgoOrder& algo = message.data.front();

            auto update = okx::rest::algo_order_update(algo, *swap.market, swaps);
            ASSERT_TRUE(update.has_value()) << update.error();
            EXPECT_EQ(update->status, row.status);
            EXPECT_EQ(update->order_type,
                      row.triggered ? OrderType::market() : OrderType::stop_market(Direction::Down, 29500));
            EXPECT_EQ(update->symbol, swap.pair);
            EXPECT_EQ(update->client_order_id, "e1stop");
            EXPECT_EQ(update->exchange_order_id, "581878926302093312");
            EXPECT_EQ(update->side, ent::order::OrderSide::Sell);
            // Contracts times the contract value.
            EXPECT_DOUBLE_EQ(update->size, swap.quantity);
            EXPECT_EQ(update->filled_size, 0.0);

            vx_core::log::ScopedCapture logs;
            auto told = okx::rest::algo_push_update(algo, *swap.market, swaps);
            ASSERT_TRUE(told.has_value()) << told.error();
            ASSERT_EQ(told->has_value(), row.told);
            if (row.told) {
                EXPECT_EQ(**told, *update);
            }
            // OKX's reason for a refusal reaches the log.
            if (row.status == OrderStatus::Rejected) {
                EXPECT_TRUE(logs.sink().contains(std::string_view(row.state) == "order_failed" ? "failCode 51008"
                                                                                              : "failCode (none)"));
            }
        }
    }
    // A state OKX does not document is no status.
    auto frame = boost::json::parse(kAlgoOrderPush);
    frame.as_object()["data"].as_array()[0].as_object()["state"] = "exploded";
    auto message = read_push<private_push::Response<models::AlgoOrder>>(boost::json::serialize(frame));
    ASSERT_EQ(message.data.size(), 1u);
    auto usdc = symbols.at("BTC-USDT");
    usdc.symbol = ent::CurrencyPair("BTC", "USDC");
    symbols.emplace("BTC-USDC", usdc);
    auto told = okx::rest::algo_push_update(message.data.front(), vx_exchanges::okx::spot::rest::client::market(),
                                            symbols);
    ASSERT_FALSE(told.has_value());
    EXPECT_NE(told.error().message().find("exploded"), std::string::npos) << told.error().message();
}

TEST_F(OkxDocumentedExamples, Balance) {
    auto reply = read<models::Response<models::GetBalanceResult>>(kBalance);
    auto balances = okx::rest::balances_into_unified(reply.result, ent::Exchange::OkxSpot);
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_EQ(balances[0].coin, "USDT");
    EXPECT_EQ(balances[0].wallet_balance, 4850.435693622894);
    EXPECT_EQ(balances[0].available_balance, 4834.317093622894);
}

TEST_F(OkxDocumentedExamples, OrderBooks) {
    auto snapshot = read_push<push::OrderBookMessage>(kBookSnapshot);
    ASSERT_EQ(snapshot.data.size(), 1u);
    auto book = push::into_unified(snapshot.data.front(), snapshot.arg.subject(), snapshot.action.value_or(""),
                                   ent::Exchange::OkxSpot, symbols);
    ASSERT_TRUE(book.has_value()) << book.error();
    EXPECT_EQ(book->symbol, ent::CurrencyPair("BTC", "USDT"));
    ASSERT_EQ(book->asks.size(), 8u);
    ASSERT_EQ(book->bids.size(), 8u);
    EXPECT_EQ(book->asks[0].price, 8476.98);
    EXPECT_EQ(book->asks[0].quantity, 415);
    EXPECT_EQ(book->bids[7].price, 8446);
    EXPECT_EQ(book->last_update_time, at(1597026383085));
    EXPECT_EQ(book->data_type, ent::market::OrderBookDataType::Snapshot);

    auto top = read_push<push::OrderBookMessage>(kBooks5);
    ASSERT_EQ(top.data.size(), 1u);
    auto five = push::into_unified(top.data.front(), top.arg.subject(), top.action.value_or("snapshot"),
                                   ent::Exchange::OkxLinear, symbols);
    ASSERT_TRUE(five.has_value()) << five.error();
    EXPECT_EQ(five->symbol, ent::CurrencyPair("BCH", "USDT"));
    EXPECT_EQ(five->bids[0].price, 111.05);
    EXPECT_EQ(five->bids[0].quantity, 57745);

    auto update = read_push<push::OrderBookMessage>(kBookUpdate);
    ASSERT_EQ(update.data.size(), 1u);
    auto delta = push::into_unified(update.data.front(), update.arg.subject(), update.action.value_or(""),
                                    ent::Exchange::OkxSpot, symbols);
    ASSERT_TRUE(delta.has_value()) << delta.error();
    EXPECT_EQ(delta->data_type, ent::market::OrderBookDataType::Delta);
    EXPECT_EQ(delta->symbol, ent::CurrencyPair("BTC", "USDT"));
    ASSERT_EQ(delta->asks.size(), 8u);
    EXPECT_EQ(delta->asks[7].price, 8506.96);
    EXPECT_EQ(delta->asks[7].quantity, 100);

    // One level a side, named only in "arg", without action or checksum.
    auto best = read_push<push::OrderBookMessage>(kBboTbt);
    ASSERT_EQ(best.data.size(), 1u);
    auto one = push::into_unified(best.data.front(), best.arg.subject(), best.action.value_or("snapshot"),
                                  ent::Exchange::OkxLinear, symbols);
    ASSERT_TRUE(one.has_value()) << one.error();
    EXPECT_EQ(one->symbol, ent::CurrencyPair("BCH", "USDT"));
    ASSERT_EQ(one->asks.size(), 1u);
    ASSERT_EQ(one->bids.size(), 1u);
    EXPECT_EQ(one->asks[0].price, 111.06);
    EXPECT_EQ(one->bids[0].quantity, 57745);
    EXPECT_EQ(one->last_update_time, at(1670324386802));
}

TEST_F(OkxDocumentedExamples, TradesCandlesAndFundingRates) {
    auto trades = read_push<push::TradeMessage>(kTrades);
    ASSERT_EQ(trades.data.size(), 1u);
    auto trade = push::into_unified(trades.data.front(), ent::Exchange::OkxSpot, symbols);
    ASSERT_TRUE(trade.has_value()) << trade.error();
    EXPECT_EQ(trade->id, "130639474");
    EXPECT_EQ(trade->price, 42219.9);
    EXPECT_EQ(trade->quantity, 0.12060306);
    EXPECT_EQ(trade->side, ent::order::OrderSide::Buy);
    EXPECT_EQ(trade->timestamp, at(1630048897897));

    auto candles = read_push<push::CandleMessage>(kCandle);
    ASSERT_EQ(candles.data.size(), 1u);
    auto candle = push::into_unified(candles.data.front(), candles.arg.subject(), candles.arg.channel,
                                     ent::Exchange::OkxSpot, symbols);
    ASSERT_TRUE(candle.has_value()) << candle.error();
    EXPECT_EQ(candle->start_time, at(1597026383085));
    EXPECT_EQ(candle->open, 8533.02);
    EXPECT_EQ(candle->high, 8553.74);
    EXPECT_EQ(candle->low, 8527.17);
    EXPECT_EQ(candle->close, 8548.26);
    EXPECT_FALSE(candle->is_closed);
    EXPECT_EQ(candle->interval, ent::market::Interval::OneDay);

    auto rates = read_push<push::FundingRateMessage>(kFundingRate);
    ASSERT_EQ(rates.data.size(), 1u);
    EXPECT_FALSE(rates.data.front().next_funding_rate.has_value());
    auto rate = push::into_unified(rates.data.front(), ent::Exchange::OkxInverse, symbols);
    ASSERT_TRUE(rate.has_value()) << rate.error();
    EXPECT_EQ(rate->symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_EQ(rate->funding_rate, 0.0001875391284828);
    EXPECT_EQ(rate->next_funding_time, at(1700755200000));
}

TEST_F(OkxDocumentedExamples, OptionTradesAndSummaries) {
    auto trades = read_push<push::OptionTradeMessage>(kOptionTrades);
    ASSERT_EQ(trades.data.size(), 1u);
    auto trade = push::into_unified(trades.data.front(), symbols);
    ASSERT_TRUE(trade.has_value()) << trade.error();
    EXPECT_EQ(trade->symbol, ent::CurrencyPair("BTC", "USD-230224-18000-C"));
    EXPECT_EQ(trade->price, 0.045);
    EXPECT_EQ(trade->quantity, 2);
    EXPECT_EQ(trade->side, ent::order::OrderSide::Sell);

    auto summaries = read_push<push::OptionSummaryMessage>(kOptionSummary);
    ASSERT_EQ(summaries.data.size(), 1u);
    EXPECT_EQ(summaries.data.front().vol_level, 0.2044711229);
    auto ticker = push::into_unified(summaries.data.front(), symbols);
    ASSERT_TRUE(ticker.has_value()) << ticker.error();
    EXPECT_EQ(ticker->symbol, ent::CurrencyPair("BTC", "USD-241013-70000-P"));
    EXPECT_EQ(ticker->delta, -1.1180902625);
    EXPECT_EQ(ticker->mark_iv, 0.3675503331);
    EXPECT_EQ(ticker->ask_iv, 1.1669998535);
    EXPECT_EQ(ticker->timestamp, at(1728703155650));
}

TEST_F(OkxDocumentedExamples, OrderPush) {
    auto message = read_push<private_push::Response<private_push::Order>>(kOrderPush);
    ASSERT_EQ(message.data.size(), 1u);
    auto update = private_push::into_unified(message.data.front(), ent::Exchange::OkxSpot, symbols);
    ASSERT_TRUE(update.has_value()) << update.error();
    EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(update->exchange_order_id, "452197707845865472");
    EXPECT_EQ(update->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(update->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(update->size, 0.001);
    EXPECT_EQ(update->filled_size, 0.001);
    EXPECT_EQ(update->remain_size, 0);
    EXPECT_EQ(update->price, 31527.1);
    EXPECT_EQ(update->order_type, ent::order::OrderType::limit());
    EXPECT_EQ(update->order_time, at(1654084334977));
    EXPECT_EQ(update->updated_time, at(1654084353264));
    EXPECT_FALSE(update->is_hedge_mode);
    // A sell pays in the quote coin it received: nothing of the base.
    EXPECT_EQ(update->base_fee, std::nullopt);
}

// The order an algo order placed when it triggered has no client id of its
// own: it goes on under the algo order's, so a trader follows its stop.
TEST_F(OkxDocumentedExamples, AnOrderAnAlgoOrderPlacedGoesOnUnderItsClientId) {
    for (const auto& [own, expected] : {std::pair<std::string, std::string>{"", "stop7"}, {"own1", "own1"}}) {
        SCOPED_TRACE(expected);
        auto frame = boost::json::parse(kOrderPush);
        auto& order = frame.as_object()["data"].as_array()[0].as_object();
        order["clOrdId"] = own;
        order["algoClOrdId"] = "stop7";
        order["algoId"] = "1836487817828872192";
        auto message = read_push<private_push::Response<private_push::Order>>(boost::json::serialize(frame));
        ASSERT_EQ(message.data.size(), 1u);
        auto update = private_push::into_unified(message.data.front(), ent::Exchange::OkxSpot, symbols);
        ASSERT_TRUE(update.has_value()) << update.error();
        EXPECT_EQ(update->client_order_id, expected);
    }
}

// A market buy's size is in the coin "tgtCcy" names: the quote coin
// counted in the base coin at the fill price, the base coin as it is; a
// margin market buy without "tgtCcy" is in the quote coin.
TEST_F(OkxDocumentedExamples, AMarketBuyIsSizedInTheCoinItsTargetNames) {
    struct Row {
        ent::Exchange exchange;
        const char* target;
        double size;
    };
    for (const Row& row : {Row{ent::Exchange::OkxSpot, "quote_ccy", 0.001}, Row{ent::Exchange::OkxSpot, "base_ccy", 31.5271},
                           Row{ent::Exchange::OkxSpot, "", 31.5271}, Row{ent::Exchange::OkxSpotMargin, "", 0.001},
                           Row{ent::Exchange::OkxSpotMargin, "base_ccy", 31.5271}}) {
        SCOPED_TRACE(std::string(ent::to_string(row.exchange)) + " " + row.target);
        auto frame = boost::json::parse(kOrderPush);
        auto& order = frame.as_object()["data"].as_array()[0].as_object();
        order["ordType"] = "market";
        order["side"] = "buy";
        order["px"] = "";
        order["sz"] = "31.5271"; // 31.5271 USDT is 0.001 BTC at 31527.1
        order["accFillSz"] = "0";
        order["state"] = "live";
        order["tgtCcy"] = row.target;
        auto message = read_push<private_push::Response<private_push::Order>>(boost::json::serialize(frame));
        ASSERT_EQ(message.data.size(), 1u);
        auto update = private_push::into_unified(message.data.front(), row.exchange, symbols);
        ASSERT_TRUE(update.has_value()) << update.error();
        EXPECT_DOUBLE_EQ(update->size, row.size);
    }
}

// "mmp_canceled" ends an option order as "canceled" does.
TEST_F(OkxDocumentedExamples, AnOrderMarketMakerProtectionCancelledIsCancelled) {
    auto frame = boost::json::parse(kOrderPush);
    frame.as_object()["data"].as_array()[0].as_object()["state"] = "mmp_canceled";
    auto message = read_push<private_push::Response<private_push::Order>>(boost::json::serialize(frame));
    ASSERT_EQ(message.data.size(), 1u);
    EXPECT_EQ(message.data[0].state, ent::order::OrderStatus::Cancelled);
    frame.as_object()["data"].as_array()[0].as_object()["state"] = "exploded";
    EXPECT_FALSE(vx_exchanges::kit::stream::read_frame<private_push::Response<private_push::Order>>(
                     boost::json::serialize(frame))
                     .has_value());
}

TEST_F(OkxDocumentedExamples, PositionPush) {
    auto message = read_push<private_push::PrivateWsResponse<private_push::Position>>(kPositionPush);
    ASSERT_EQ(message.data.size(), 1u);
    const auto& position = message.data.front();
    ASSERT_TRUE(position.close_order_algo.has_value());
    EXPECT_EQ(position.close_order_algo->at(1).close_fraction, "0.4");
    auto unified = private_push::into_unified(position, ent::Exchange::OkxInverse, symbols);
    ASSERT_TRUE(unified.has_value()) << unified.error();
    EXPECT_EQ(unified->symbol, ent::CurrencyPair("ETH", "USD"));
    // One contract of 10 USD, in USD as inverse orders are placed.
    EXPECT_EQ(unified->quantity, 10);
    EXPECT_EQ(unified->position_side, ent::position::PositionSide::HedgeLong);
    EXPECT_EQ(unified->margin, ent::position::PositionMargin::Isolated);
    EXPECT_EQ(unified->entry_price, 2566.31);
    EXPECT_EQ(unified->liquidation_price, 2352.8496681818233);
    EXPECT_EQ(unified->leverage, 10);
    // Worth its 10 USD in ETH at the average open price, as the example's
    // isolated margin at 10x leverage counts it ("notionalUsd" is in USD).
    EXPECT_DOUBLE_EQ(unified->value, 10 / 2566.31);
    EXPECT_NEAR(unified->value, 0.0003896645377994 * 10, 1e-15);
    EXPECT_EQ(unified->updated_time, at(1619507761462));
}

// The documented example without the keys OKX marks deprecated, as
// conditional or for other instrument types, taken out of every object of
// its "data" (and one level below, the balance's "details").
std::string without(std::string_view text, std::initializer_list<std::string_view> keys) {
    auto value = boost::json::parse(text);
    const auto strip = [&](boost::json::object& object) {
        for (const auto key : keys)
            object.erase(key);
    };
    for (auto& item : value.as_object().at("data").as_array()) {
        strip(item.as_object());
        if (auto* details = item.as_object().if_contains("details"))
            for (auto& detail : details->as_array())
                strip(detail.as_object());
    }
    return boost::json::serialize(value);
}

TEST_F(OkxDocumentedExamples, RecordsReadWithoutConditionalKeys) {
    // A swap lists no base or quote coin, option type or strike; category
    // and alias are deprecated.
    const std::string swap = without(
        R"({"code":"0","msg":"","data":[{"instType":"SWAP","instId":"BTC-USDT-SWAP","uly":"BTC-USDT",)"
        R"("instFamily":"BTC-USDT","settleCcy":"USDT","ctVal":"0.01","ctMult":"1","ctValCcy":"BTC",)"
        R"("listTime":"1606468572000","expTime":"","lever":"100","tickSz":"0.1","lotSz":"0.01","minSz":"0.01",)"
        R"("ctType":"linear","state":"live","maxLmtSz":"100000000","maxMktSz":"45000","category":"1",)"
        R"("alias":"","baseCcy":"","quoteCcy":"","optType":"","stk":""}]})",
        {"category", "alias", "baseCcy", "quoteCcy", "optType", "stk"});
    auto list = read<models::Response<models::SymbolInfoResult>>(swap);
    auto unified = okx::rest::into_unified(list, ent::Exchange::OkxLinear, okx::rest::SizeRule::Linear);
    ASSERT_TRUE(unified.has_value()) << unified.error();
    EXPECT_EQ(unified->at("BTC-USDT-SWAP").symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(unified->at("BTC-USDT-SWAP").quanto_multiplier, 0.01);

    auto spot = read<models::Response<models::SymbolInfoResult>>(
        without(kInstruments, {"category", "alias", "uly", "instFamily", "settleCcy", "ctVal", "ctMult", "ctValCcy",
                               "optType", "stk", "ctType", "maxMktSz", "maxStopSz", "lever"}));
    ASSERT_EQ(spot.result.size(), 1u);

    auto balance = read<models::Response<models::GetBalanceResult>>(
        without(kBalance, {"adjEq", "imr", "mmr", "liab", "mgnRatio", "notionalUsd", "ordFroz", "isoEq", "crossLiab",
                           "isoLiab", "maxLoan", "notionalLever", "interest", "twap", "uplLiab", "spotInUseAmt",
                           "stgyEq", "isoUpl"}));
    auto balances = okx::rest::balances_into_unified(balance.result, ent::Exchange::OkxSpot);
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_EQ(balances[0].wallet_balance, 4850.435693622894);

    // Blank balances fall back to the equity, never to zero.
    auto blank = read<models::Response<models::GetBalanceResult>>(without(kBalance, {"cashBal", "availBal"}));
    auto fallen_back = okx::rest::balances_into_unified(blank.result, ent::Exchange::OkxSpot);
    ASSERT_EQ(fallen_back.size(), 1u);
    EXPECT_EQ(fallen_back[0].wallet_balance, 4992.890093622894);
    EXPECT_EQ(fallen_back[0].available_balance, 4834.3170936228935);

    auto orders = read<models::Response<models::GetOrderResult>>(
        without(kOrdersPending, {"tgtCcy", "ccy", "rebate", "rebateCcy", "quickMgnType", "category", "lever", "tag",
                                 "pnl", "source", "cancelSource", "cancelSourceReason", "fee", "feeCcy", "px"}));
    auto open = okx::rest::open_orders_into_unified(std::move(orders.result),
                                                    vx_exchanges::okx::spot::rest::client::market(), {});
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_FALSE(open->front().price.has_value());
}

// OKX lists an instrument ahead of its trading with its numbers blank ("Other
// fields will be \"\" temporarily, but they will be updated at least 5
// minutes in advance of the listTime"): it is left out, and the list that
// holds it still builds.
TEST_F(OkxDocumentedExamples, AnInstrumentListedAheadOfTradingIsLeftOut) {
    const std::string list_text =
        R"({"code":"0","msg":"","data":[{"instType":"SWAP","instId":"BTC-USDT-SWAP","uly":"BTC-USDT",)"
        R"("instFamily":"BTC-USDT","settleCcy":"USDT","ctVal":"0.01","ctMult":"1","ctValCcy":"BTC",)"
        R"("listTime":"1606468572000","expTime":"","lever":"100","tickSz":"0.1","lotSz":"0.01","minSz":"0.01",)"
        R"("ctType":"linear","state":"live","maxLmtSz":"100000000","maxMktSz":"45000"},)"
        // States and rule types OKX added since: read as text.
        R"({"instType":"SWAP","instId":"ETH-USDT-SWAP","uly":"ETH-USDT","instFamily":"ETH-USDT","settleCcy":"USDT",)"
        R"("ctVal":"0.1","ctMult":"1","ctValCcy":"ETH","listTime":"1606468572000","expTime":"","lever":"100",)"
        R"("tickSz":"0.01","lotSz":"0.01","minSz":"0.01","ctType":"linear","state":"post_only",)"
        R"("ruleType":"xperp","maxLmtSz":"100000000","maxMktSz":"45000","instIdCode":2,)"
        R"("upcChg":[{"param":"minSz","newValue":"0.1","effTime":"1797590000000"}]},)"
        R"({"instType":"SWAP","instId":"NEW-USDT-SWAP","uly":"","instFamily":"","settleCcy":"","ctVal":"",)"
        R"("ctMult":"","ctValCcy":"","listTime":"1797590000000","expTime":"","lever":"","tickSz":"","lotSz":"",)"
        R"("minSz":"","ctType":"","state":"preopen","maxLmtSz":"","maxMktSz":""}]})";
    auto list = read<models::Response<models::SymbolInfoResult>>(list_text);
    ASSERT_EQ(list.result.size(), 3u);
    auto unified = okx::rest::into_unified(list, ent::Exchange::OkxLinear, okx::rest::SizeRule::Linear);
    ASSERT_TRUE(unified.has_value()) << unified.error();
    EXPECT_TRUE(unified->contains("BTC-USDT-SWAP"));
    EXPECT_TRUE(unified->contains("ETH-USDT-SWAP"));
    EXPECT_FALSE(unified->contains("NEW-USDT-SWAP"));
    // The cached form of the list reads back the same way.
    auto again = read<models::Response<models::SymbolInfoResult>>(vx_core::json::to_string(list));
    ASSERT_EQ(again.result.size(), 3u);
    EXPECT_TRUE(std::isnan(again.result[2].tick_size));
}

// A spot pair's market-order limit is in the quote coin ("If it is
// SPOT/MARGIN, the value is the quantity in USDT"); its largest quantity is
// the limit-order one, in the base coin.
TEST_F(OkxDocumentedExamples, ASpotPairsLargestQuantityIsInItsBaseCoin) {
    auto list = read<models::Response<models::SymbolInfoResult>>(kInstruments);
    ASSERT_EQ(list.result.size(), 1u);
    list.result[0].max_market_size = 1000000;
    list.result[0].max_limit_size = 9000;
    auto unified = okx::rest::into_unified(list, ent::Exchange::OkxSpot, okx::rest::SizeRule::Spot);
    ASSERT_TRUE(unified.has_value()) << unified.error();
    EXPECT_EQ(unified->at("BTC-USDT").max_qty, 9000);
}

} // namespace
