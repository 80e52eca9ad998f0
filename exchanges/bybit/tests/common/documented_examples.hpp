#pragma once

// Bybit's own example replies and pushes, as its V5 documentation shows them
// (https://bybit-exchange.github.io/docs/v5/<page>, the page named above each;
// the JSON kept as Bybit wrote it, only its blanks taken out). The connector
// must read every one of them, whatever our fake Bybit sends.

#include <string_view>

namespace bybit_test::documented {

// order/create-order
inline constexpr std::string_view kCreateOrderReply =
    R"({"retCode":0,"retMsg":"OK","result":{"orderId":"1321003749386327552","orderLinkId":"spot-test-poston)"
    R"(ly"},"retExtInfo":{},"time":1672211918471})";

// order/amend-order
inline constexpr std::string_view kAmendOrderReply =
    R"({"retCode":0,"retMsg":"OK","result":{"orderId":"c6f055d9-7f21-4079-913d-e6523a9cfffa","orderLinkId":)"
    R"("linear-004"},"retExtInfo":{},"time":1672217093461})";

// order/cancel-order
inline constexpr std::string_view kCancelOrderReply =
    R"({"retCode":0,"retMsg":"OK","result":{"orderId":"c6f055d9-7f21-4079-913d-e6523a9cfffa","orderLinkId":)"
    R"("linear-004"},"retExtInfo":{},"time":1672217377164})";

// order/open-order
inline constexpr std::string_view kOpenOrdersReply =
    R"({"retCode":0,"retMsg":"OK","result":{"list":[{"orderId":"fd4300ae-7847-404e-b947-b46980a4d140","orde)"
    R"(rLinkId":"test-000005","blockTradeId":"","symbol":"ETHUSDT","price":"1600.00","qty":"0.10","side":"B)"
    R"(uy","isLeverage":"","positionIdx":1,"orderStatus":"New","cancelType":"UNKNOWN","rejectReason":"EC_No)"
    R"(Error","avgPrice":"0","leavesQty":"0.10","leavesValue":"160","cumExecQty":"0.00","cumExecValue":"0",)"
    R"("cumExecFee":"0","timeInForce":"GTC","orderType":"Limit","stopOrderType":"UNKNOWN","orderIv":"","tri)"
    R"(ggerPrice":"0.00","takeProfit":"2500.00","stopLoss":"1500.00","tpTriggerBy":"LastPrice","slTriggerBy)"
    R"(":"LastPrice","triggerDirection":0,"triggerBy":"UNKNOWN","lastPriceOnCreated":"","reduceOnly":false,)"
    R"("closeOnTrigger":false,"smpType":"None","smpGroup":0,"smpOrderId":"","tpslMode":"Full","tpLimitPrice)"
    R"(":"","slLimitPrice":"","placeType":"","createdTime":"1684738540559","updatedTime":"1684738540561","c)"
    R"(umFeeDetail":{"MNT":"0.00242968"}}],"nextPageCursor":"page_args%3Dfd4300ae-7847-404e-b947-b46980a4d1)"
    R"(40%26symbol%3D6%26","category":"linear"},"retExtInfo":{},"time":1684765770483})";

// position
inline constexpr std::string_view kPositionListReply =
    R"({"retCode":0,"retMsg":"OK","result":{"list":[{"positionIdx":0,"riskId":1,"riskLimitValue":"150","sym)"
    R"(bol":"BTCUSD","side":"Sell","size":"300","avgPrice":"27464.50441675","positionValue":"0.01092319","t)"
    R"(radeMode":0,"positionStatus":"Normal","autoAddMargin":1,"adlRankIndicator":2,"leverage":"10","breakE)"
    R"(venPrice":"93556.73034991","positionBalance":"0.00139186","markPrice":"28224.50","liqPrice":"","bust)"
    R"(Price":"999999.00","positionMM":"0.0000015","positionMMByMp":"0.0000015","positionIM":"0.00010923",")"
    R"(positionIMByMp":"0.00010923","tpslMode":"Full","takeProfit":"0.00","stopLoss":"0.00","trailingStop":)"
    R"("0.00","unrealisedPnl":"-0.00029413","curRealisedPnl":"0.00013123","cumRealisedPnl":"-0.00096902","s)"
    R"(eq":5723621632,"isReduceOnly":false,"mmrSysUpdateTime":"","leverageSysUpdatedTime":"","sessionAvgPri)"
    R"(ce":"","createdTime":"1676538056258","updatedTime":"1697673600012"}],"nextPageCursor":"","category":)"
    R"("inverse"},"retExtInfo":{},"time":1697684980172})";

// account/wallet-balance
inline constexpr std::string_view kWalletBalanceReply =
    R"({"retCode":0,"retMsg":"OK","result":{"list":[{"totalEquity":"3.31216591","accountIMRate":"0","accoun)"
    R"(tIMRateByMp":"0","totalMarginBalance":"3.00326056","totalInitialMargin":"0","totalInitialMarginByMp")"
    R"(:"0","accountType":"UNIFIED","totalAvailableBalance":"3.00326056","accountMMRate":"0","accountMMRate)"
    R"(ByMp":"0","totalPerpUPL":"0","totalWalletBalance":"3.00326056","accountLTV":"0","totalMaintenanceMar)"
    R"(gin":"0","totalMaintenanceMarginByMp":"0","coin":[{"availableToBorrow":"3","bonus":"0","accruedInter)"
    R"(est":"0","availableToWithdraw":"0","totalOrderIM":"0","equity":"0","totalPositionMM":"0","usdValue":)"
    R"("0","spotHedgingQty":"0.01592413","unrealisedPnl":"0","collateralSwitch":true,"borrowAmount":"0.0",")"
    R"(totalPositionIM":"0","walletBalance":"0","cumRealisedPnl":"0","locked":"0","marginCollateral":true,")"
    R"(coin":"BTC","spotBorrow":"0"}]}]},"retExtInfo":{},"time":1690872862481})";

// market/instrument (USDT perpetual)
inline constexpr std::string_view kLinearInstrumentsReply =
    R"({"retCode":0,"retMsg":"OK","result":{"category":"linear","list":[{"symbol":"BTCUSDT","symbolId":5,"c)"
    R"(ontractType":"LinearPerpetual","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT","launchTime":")"
    R"(1585526400000","deliveryTime":"0","deliveryFeeRate":"","priceScale":"2","leverageFilter":{"minLevera)"
    R"(ge":"1","maxLeverage":"100.00","leverageStep":"0.01"},"priceFilter":{"minPrice":"0.10","maxPrice":"1)"
    R"(999999.80","tickSize":"0.10"},"lotSizeFilter":{"maxOrderQty":"1190.000","minOrderQty":"0.001","qtySt)"
    R"(ep":"0.001","postOnlyMaxOrderQty":"1190.000","maxMktOrderQty":"500.000","minNotionalValue":"5"},"uni)"
    R"(fiedMarginTrade":true,"fundingInterval":480,"settleCoin":"USDT","copyTrading":"both","upperFundingRa)"
    R"(te":"0.00375","lowerFundingRate":"-0.00375","isPreListing":false,"preListingInfo":null,"riskParamete)"
    R"(rs":{"priceLimitRatioX":"0.01","priceLimitRatioY":"0.02"},"symbolType":""}],"nextPageCursor":""},"re)"
    R"(tExtInfo":{},"time":1735809771618})";

// market/instrument (pre-market perpetual)
inline constexpr std::string_view kPreMarketInstrumentsReply =
    R"({"retCode":0,"retMsg":"OK","result":{"category":"linear","list":[{"symbol":"BIOUSDT","contractType":)"
    R"("LinearPerpetual","status":"PreLaunch","baseCoin":"BIO","quoteCoin":"USDT","launchTime":"17350325100)"
    R"(00","deliveryTime":"0","deliveryFeeRate":"","priceScale":"4","leverageFilter":{"minLeverage":"1","ma)"
    R"(xLeverage":"5.00","leverageStep":"0.01"},"priceFilter":{"minPrice":"0.0001","maxPrice":"1999.9998",")"
    R"(tickSize":"0.0001"},"lotSizeFilter":{"maxOrderQty":"70000","minOrderQty":"1","qtyStep":"1","postOnly)"
    R"(MaxOrderQty":"70000","maxMktOrderQty":"14000","minNotionalValue":"5"},"unifiedMarginTrade":true,"fun)"
    R"(dingInterval":480,"settleCoin":"USDT","copyTrading":"none","upperFundingRate":"0.05","lowerFundingRa)"
    R"(te":"-0.05","isPreListing":true,"preListingInfo":{"curAuctionPhase":"ContinuousTrading","phases":[{")"
    R"(phase":"CallAuction","startTime":"1735113600000","endTime":"1735116600000"},{"phase":"CallAuctionNoC)"
    R"(ancel","startTime":"1735116600000","endTime":"1735116900000"},{"phase":"CrossMatching","startTime":")"
    R"(1735116900000","endTime":"1735117200000"},{"phase":"ContinuousTrading","startTime":"1735117200000",")"
    R"(endTime":""}],"auctionFeeInfo":{"auctionFeeRate":"0","takerFeeRate":"0.001","makerFeeRate":"0.0004"})"
    R"(},"riskParameters":{"priceLimitRatioX":"0.05","priceLimitRatioY":"0.1"},"symbolType":""}],"nextPageC)"
    R"(ursor":"first%3DBIOUSDT%26last%3DBIOUSDT"},"retExtInfo":{},"time":1735810114435})";

// market/instrument (option)
inline constexpr std::string_view kOptionInstrumentsReply =
    R"({"retCode":0,"retMsg":"OK","result":{"category":"option","nextPageCursor":"","list":[{"symbol":"BTC-)"
    R"(27MAR26-70000-P-USDT","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT","settleCoin":"USDT","op)"
    R"(tionsType":"Put","launchTime":"1743669649256","deliveryTime":"1774598400000","deliveryFeeRate":"0.00)"
    R"(015","priceFilter":{"minPrice":"5","maxPrice":"1110000","tickSize":"5"},"lotSizeFilter":{"maxOrderQt)"
    R"(y":"500","minOrderQty":"0.01","qtyStep":"0.01"},"displayName":"BTCUSDT-27MAR26-70000-P"}]},"retExtIn)"
    R"(fo":{},"time":1672712537130})";

// market/instrument (spot)
inline constexpr std::string_view kSpotInstrumentsReply =
    R"({"retCode":0,"retMsg":"OK","result":{"category":"spot","list":[{"symbolId":9,"symbol":"BTCUSDT","bas)"
    R"(eCoin":"BTC","quoteCoin":"USDT","innovation":"0","status":"Trading","marginTrading":"utaOnly","stTag)"
    R"(":"0","lotSizeFilter":{"basePrecision":"0.000001","quotePrecision":"0.0000001","minOrderQty":"0.0000)"
    R"(11","maxOrderQty":"83","minOrderAmt":"5","maxOrderAmt":"8000000","maxLimitOrderQty":"83","maxMarketO)"
    R"(rderQty":"41.5","postOnlyMaxLimitOrderSize":"60000"},"priceFilter":{"tickSize":"0.1"},"riskParameter)"
    R"(s":{"priceLimitRatioX":"0.005","priceLimitRatioY":"0.01"},"symbolType":""}]},"retExtInfo":{},"time":)"
    R"(1760027412300})";

// market/kline
inline constexpr std::string_view kKlineReply =
    R"({"retCode":0,"retMsg":"OK","result":{"symbol":"BTCUSD","category":"inverse","list":[["1670608800000")"
    R"(,"17071","17073","17027","17055.5","268611","15.74462667"],["1670605200000","17071.5","17071.5","170)"
    R"(61","17071","4177","0.24469757"],["1670601600000","17086.5","17088","16978","17071.5","6356","0.3728)"
    R"(8112"]]},"retExtInfo":{},"time":1672025956592})";

// websocket/public/orderbook
inline constexpr std::string_view kOrderBookDelta =
    R"({"topic":"orderbook.50.BTCUSDT","type":"delta","ts":1687940967466,"data":{"s":"BTCUSDT","b":[["30247)"
    R"(.20","30.028"],["30245.40","0.224"],["30242.10","1.593"],["30240.30","1.305"],["30240.00","0"]],"a":)"
    R"([["30248.70","0"],["30249.30","0.892"],["30249.50","1.778"],["30249.60","0"],["30251.90","2.947"],[")"
    R"(30252.20","0.659"],["30252.50","4.591"]],"u":177400507,"seq":66544703342},"cts":1687940967464})";

// websocket/public/trade
inline constexpr std::string_view kTradePush =
    R"({"topic":"publicTrade.BTCUSDT","type":"snapshot","ts":1672304486868,"data":[{"T":1672304486865,"s":")"
    R"(BTCUSDT","S":"Buy","v":"0.001","p":"16578.50","L":"PlusTick","i":"20f43950-d8dd-5b31-9112-a178eb6023)"
    R"(af","BT":false,"seq":1783284617}]})";

// websocket/public/ticker (linear perpetual)
inline constexpr std::string_view kLinearTickerPush =
    R"({"topic":"tickers.BTCUSDT","type":"snapshot","data":{"symbol":"BTCUSDT","tickDirection":"MinusTick",)"
    R"("price24hPcnt":"-0.158315","lastPrice":"66666.60","prevPrice24h":"79206.20","highPrice24h":"79266.30)"
    R"(","lowPrice24h":"65076.90","prevPrice1h":"66666.60","markPrice":"66666.60","indexPrice":"115418.19",)"
    R"("openInterest":"492373.72","openInterestValue":"32824881841.75","turnover24h":"4936790807.6521","vol)"
    R"(ume24h":"73191.3870","fundingIntervalHour":"8","fundingCap":"0.005","nextFundingTime":"1760342400000)"
    R"(","fundingRate":"-0.005","bid1Price":"66666.60","bid1Size":"23789.165","ask1Price":"66666.70","ask1S)"
    R"(ize":"23775.469","preOpenPrice":"","preQty":"","curPreListingPhase":""},"cs":9532239429,"ts":1760325)"
    R"(052630})";

// websocket/public/ticker (linear futures)
inline constexpr std::string_view kFuturesTickerPush =
    R"({"topic":"tickers.BTC-26DEC25","type":"snapshot","data":{"symbol":"BTC-26DEC25","tickDirection":"Zer)"
    R"(oMinusTick","price24hPcnt":"0","lastPrice":"109401.50","prevPrice24h":"109401.50","highPrice24h":"10)"
    R"(9401.50","lowPrice24h":"109401.50","prevPrice1h":"109401.50","markPrice":"121144.63","indexPrice":"1)"
    R"(14132.51","openInterest":"6.622","openInterestValue":"802219.74","turnover24h":"0.0000","volume24h":)"
    R"("0.0000","deliveryTime":"2025-12-26T08:00:00Z","basisRate":"0.06129209","deliveryFeeRate":"0","predi)"
    R"(ctedDeliveryPrice":"0.00","basis":"-4730.84","basisRateYear":"0.30655351","nextFundingTime":"","fund)"
    R"(ingRate":"","bid1Price":"111254.50","bid1Size":"0.176","ask1Price":"131001.00","ask1Size":"0.580"},")"
    R"(cs":31337927919,"ts":1760409119857})";

// websocket/public/ticker (option)
inline constexpr std::string_view kOptionTickerPush =
    R"({"id":"tickers.BTC-6JAN23-17500-C-2480334983-1672917511074","topic":"tickers.BTC-6JAN23-17500-C","ts)"
    R"(":1672917511074,"data":{"symbol":"BTC-6JAN23-17500-C","bidPrice":"0","bidSize":"0","bidIv":"0","askP)"
    R"(rice":"10","askSize":"5.1","askIv":"0.514","lastPrice":"10","highPrice24h":"25","lowPrice24h":"5","m)"
    R"(arkPrice":"7.86976724","indexPrice":"16823.73","markPriceIv":"0.4896","underlyingPrice":"16815.1","o)"
    R"(penInterest":"49.85","turnover24h":"446802.8473","volume24h":"26.55","totalVolume":"86","totalTurnov)"
    R"(er":"1437431","delta":"0.047831","gamma":"0.00021453","vega":"0.81351067","theta":"-19.9115368","pre)"
    R"(dictedDeliveryPrice":"0","change24h":"-0.33333334"},"type":"snapshot"})";

// websocket/public/kline
inline constexpr std::string_view kKlinePush =
    R"({"topic":"kline.5.BTCUSDT","data":[{"start":1672324800000,"end":1672325099999,"interval":"5","open":)"
    R"("16649.5","close":"16677","high":"16677","low":"16608","volume":"2.081","turnover":"34666.4005","con)"
    R"(firm":false,"timestamp":1672324988882}],"ts":1672324988882,"type":"snapshot"})";

// websocket/private/order
inline constexpr std::string_view kOrderPush =
    R"({"id":"5923240c6880ab-c59f-420b-9adb-3639adc9dd90","topic":"order","creationTime":1672364262474,"dat)"
    R"(a":[{"symbol":"ETH-30DEC22-1400-C","orderId":"5cf98598-39a7-459e-97bf-76ca765ee020","side":"Sell","o)"
    R"(rderType":"Market","cancelType":"UNKNOWN","price":"72.5","qty":"1","orderIv":"","timeInForce":"IOC",)"
    R"("orderStatus":"Filled","orderLinkId":"","lastPriceOnCreated":"","reduceOnly":false,"leavesQty":"","l)"
    R"(eavesValue":"","cumExecQty":"1","cumExecValue":"75","avgPrice":"75","blockTradeId":"","positionIdx":)"
    R"(0,"cumExecFee":"0.358635","closedPnl":"0","createdTime":"1672364262444","updatedTime":"1672364262457)"
    R"(","rejectReason":"EC_NoError","stopOrderType":"","tpslMode":"","triggerPrice":"","takeProfit":"","st)"
    R"(opLoss":"","tpTriggerBy":"","slTriggerBy":"","tpLimitPrice":"","slLimitPrice":"","triggerDirection":)"
    R"(0,"triggerBy":"","closeOnTrigger":false,"category":"option","placeType":"price","smpType":"None","sm)"
    R"(pGroup":0,"smpOrderId":"","feeCurrency":"","cumFeeDetail":{"MNT":"0.00242968"},"rpiTakerAccess":fals)"
    R"(e,"rpiMatchedQty":"0"}]})";

// websocket/private/position
inline constexpr std::string_view kPositionPush =
    R"({"id":"1003076014fb7eedb-c7e6-45d6-a8c1-270f0169171a","topic":"position","creationTime":169768231704)"
    R"(4,"data":[{"positionIdx":2,"tradeMode":0,"riskId":1,"riskLimitValue":"2000000","symbol":"BTCUSDT","s)"
    R"(ide":"","size":"0","entryPrice":"0","leverage":"10","breakEvenPrice":"93556.73034991","positionValue)"
    R"(":"0","positionBalance":"0","markPrice":"28184.5","positionIM":"0","positionIMByMp":"0","positionMM")"
    R"(:"0","positionMMByMp":"0","takeProfit":"0","stopLoss":"0","trailingStop":"0","unrealisedPnl":"0","cu)"
    R"(rRealisedPnl":"1.26","cumRealisedPnl":"-25.06579337","sessionAvgPrice":"0","createdTime":"1694402496)"
    R"(913","updatedTime":"1697682317038","tpslMode":"Full","liqPrice":"0","bustPrice":"","category":"linea)"
    R"(r","positionStatus":"Normal","adlRankIndicator":0,"autoAddMargin":0,"leverageSysUpdatedTime":"","mmr)"
    R"(SysUpdatedTime":"","seq":8327597863,"isReduceOnly":false}]})";

// websocket/private/wallet
inline constexpr std::string_view kWalletPush =
    R"({"id":"592324d2bce751-ad38-48eb-8f42-4671d1fb4d4e","topic":"wallet","creationTime":1700034722104,"da)"
    R"(ta":[{"accountIMRate":"0","accountIMRateByMp":"0","accountMMRate":"0","accountMMRateByMp":"0","total)"
    R"(Equity":"10262.91335023","totalWalletBalance":"9684.46297164","totalMarginBalance":"9684.46297164",")"
    R"(totalAvailableBalance":"9556.6056555","totalPerpUPL":"0","totalInitialMargin":"0","totalInitialMargi)"
    R"(nByMp":"0","totalMaintenanceMargin":"0","totalMaintenanceMarginByMp":"0","coin":[{"coin":"BTC","equi)"
    R"(ty":"0.00102964","usdValue":"36.70759517","walletBalance":"0.00102964","availableToWithdraw":"0.0010)"
    R"(2964","availableToBorrow":"","borrowAmount":"0","accruedInterest":"0","totalOrderIM":"","totalPositi)"
    R"(onIM":"","totalPositionMM":"","unrealisedPnl":"0","cumRealisedPnl":"-0.00000973","bonus":"0","collat)"
    R"(eralSwitch":true,"marginCollateral":true,"locked":"0","spotHedgingQty":"0.01592413","spotBorrow":"0")"
    R"(}],"accountLTV":"0","accountType":"UNIFIED"}]})";

// order/order-list (order history)
inline constexpr std::string_view kOrderHistoryReply =
    R"({"retCode":0,"retMsg":"OK","result":{"list":[{"orderId":"14bad3a1-6454-43d8-bcf2-5345896cf74d","orde)"
    R"(rLinkId":"YLxaWKMiHU","blockTradeId":"","symbol":"BTCUSDT","price":"26864.40","qty":"0.003","side":")"
    R"(Buy","isLeverage":"","positionIdx":1,"orderStatus":"Cancelled","cancelType":"UNKNOWN","rejectReason")"
    R"(:"EC_PostOnlyWillTakeLiquidity","avgPrice":"0","leavesQty":"0.000","leavesValue":"0","cumExecQty":"0)"
    R"(.000","cumExecValue":"0","cumExecFee":"0","timeInForce":"PostOnly","orderType":"Limit","stopOrderTyp)"
    R"(e":"UNKNOWN","orderIv":"","triggerPrice":"0.00","takeProfit":"0.00","stopLoss":"0.00","tpTriggerBy":)"
    R"("UNKNOWN","slTriggerBy":"UNKNOWN","triggerDirection":0,"triggerBy":"UNKNOWN","lastPriceOnCreated":"0)"
    R"(.00","reduceOnly":false,"closeOnTrigger":false,"smpType":"None","smpGroup":0,"smpOrderId":"","tpslMo)"
    R"(de":"","tpLimitPrice":"","slLimitPrice":"","placeType":"","slippageToleranceType":"UNKNOWN","slippag)"
    R"(eTolerance":"","createdTime":"1684476068369","updatedTime":"1684476068372","extraFees":"","cumFeeDet)"
    R"(ail":{"MNT":"0.00242968"},"rpiTakerAccess":false,"rpiMatchedQty":"0"}],"nextPageCursor":"page_token%)"
    R"(3D39380%26","category":"linear"},"retExtInfo":{},"time":1684766282976})";

// websocket/public/orderbook, the snapshot (the page elides levels with "..."
// and leaves a comma before a closing bracket; both taken out here)
inline constexpr std::string_view kOrderBookSnapshot =
    R"({"topic":"orderbook.50.BTCUSDT","type":"snapshot","ts":1672304484978,"data":{"s":"BTCUSDT","b":[["16)"
    R"(493.50","0.006"],["16493.00","0.100"]],"a":[["16611.00","0.029"],["16612.00","0.213"]],"u":18521288,)"
    R"("seq":7961638724},"cts":1672304484976})";

// websocket/public/ticker (spot)
inline constexpr std::string_view kSpotTickerPush =
    R"({"topic":"tickers.BTCUSDT","ts":1673853746003,"type":"snapshot","cs":2588407389,"data":{"symbol":"BT)"
    R"(CUSDT","lastPrice":"21109.77","highPrice24h":"21426.99","lowPrice24h":"20575","prevPrice24h":"20704.)"
    R"(93","volume24h":"6780.866843","turnover24h":"141946527.22907118","price24hPcnt":"0.0196","usdIndexPr)"
    R"(ice":"21120.2400136"}})";

// The version-3 copy-trading examples, from Bybit's docs-legacy repository
// (source/includes/copy_trading/), the section named above each.

// copy trading: "Get Symbol List", GET /contract/v3/public/copytrading/symbol/list
inline constexpr std::string_view kCopyTradeSymbolsReply =
    R"({"retCode":0,"retMsg":"success","result":{"list":[{"symbol":"BTCUSDT","baseCurrency":"BTC","quoteCur)"
    R"(rency":"USDT","priceScale":"1","takerFee":"0.00075","makerFee":"-0.00025","fundingInterval":"480","l)"
    R"(everageFilter":{"maxLeverage":"100","minLeverage":"1"},"priceFilter":{"minPrice":"0.5","maxPrice":"9)"
    R"(99999.0","tickSize":"0.5"},"lotSizeFilter":{"qtyStep":"0.001","maxOrderQty":"100.000","minOrderQty":)"
    R"("0.001"}}]}})";

// copy trading: "Create Order", POST /contract/v3/private/copytrading/order/create
inline constexpr std::string_view kCopyTradeCreateOrderReply =
    R"({"retCode":0,"retMsg":"success","result":{"orderId":"419190fe-016c-469a-810e-936bef2f5d59","orderLin)"
    R"(kId":"234590fe-016c-44f6-fg78"}})";

// copy trading: "Get Order List", GET /contract/v3/private/copytrading/order/list
inline constexpr std::string_view kCopyTradeOrderListReply =
    R"({"retCode":0,"retMsg":"success","result":{"list":[{"orderId":"ae0700f6-c990-4de5-9d6e-0fdf8d5aabea",)"
    R"("symbol":"ETHUSDT","orderLinkId":"234500f6-c45f-4de5-9d6e","side":"Sell","copyTradeOrderStatus":"New)"
    R"(","price":"4000.00","qty":"5.55","timeInForce":"GoodTillCancel","leavesQty":"5.55","isIsolated":true)"
    R"(,"leavesValue":"22200","leverage":"44","cumExecValue":"0","cumExecFee":"0","createdTime":"1652216213)"
    R"(331","updatedTime":"1652216213365"}]}})";

// copy trading: "Cancel Order", POST /contract/v3/private/copytrading/order/cancel
inline constexpr std::string_view kCopyTradeCancelOrderReply =
    R"({"retCode":0,"retMsg":"success","result":{"orderId":"419190fe-016c-469a-810e-936bef2f5d59","orderLin)"
    R"(kId":""}})";

// copy trading: "Close Order", POST /contract/v3/private/copytrading/order/close
inline constexpr std::string_view kCopyTradeCloseOrderReply =
    R"({"retCode":0,"retMsg":"success","result":{"orderId":"419190fe-016c-469a-810e-936bef2f5d59","orderLin)"
    R"(kId":""}})";

// copy trading: "Get Position List", GET /contract/v3/private/copytrading/position/list
inline constexpr std::string_view kCopyTradePositionListReply =
    R"({"retCode":0,"retMsg":"success","result":{"list":[{"symbol":"XRPUSDT","side":"Buy","size":"4","posit)"
    R"(ionValue":"3.28","entryPrice":"0.82","liqPrice":"0.0001","bustPrice":"0.0001","markPrice":"0.5047",")"
    R"(leverage":"10","isIsolated":false,"positionMargin":"0.0415737","occClosingFee":"0.0000003","occFundi)"
    R"(ngFee":"0","cumRealisedPnl":"-0.36682","freeQty":"-4","unrealisedPnl":"-1.2612","positionIdx":"1","c)"
    R"(reatedTime":"1651594009009","updatedTime":"1652223355185"},{"symbol":"XRPUSDT","side":"Sell","size":)"
    R"("28","positionValue":"22.6984","entryPrice":"0.81065714","liqPrice":"199.9998","bustPrice":"199.9998)"
    R"(","markPrice":"0.5047","leverage":"10","isIsolated":false,"positionMargin":"88881979.32381973","occC)"
    R"(losingFee":"4.1999958","occFundingFee":"0","cumRealisedPnl":"1.76750995","freeQty":"28","unrealisedP)"
    R"(nl":"8.5668","positionIdx":"2","createdTime":"1651594009009","updatedTime":"1652223355185"}]}})";

// copy trading: "Get Wallet Balance", GET /contract/v3/private/copytrading/wallet/balance
inline constexpr std::string_view kCopyTradeWalletBalanceReply =
    R"({"retCode":0,"retMsg":"success","result":{"availableBalance":"88881981.61301266","usedMargin":"6463.)"
    R"(81892229","orderMargin":"6461.736762","positionMargin":"2.08216029","walletBalance":"88888445.431934)"
    R"(95","realisedPnl":"-444.061167","unrealisedPnl":"6.948","cumRealisedPnl":"-442.56806505","coin":"USD)"
    R"(T","equity":"88888452.37993495"}})";

} // namespace bybit_test::documented
